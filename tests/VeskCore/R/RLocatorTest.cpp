/*
 * Tests how the R executable is chosen: a preferred path first if it can be executed, then a list
 * of candidates in order. The second argument of find puts the candidates below a temporary
 * folder, so that an installed R does not affect the result; one test searches the real system
 * instead and needs R there. The last test follows a setting from its raw text through
 * preferredPath and isMissing to find, which must agree.
 */
#include "R/RLocator.h"
#include "ValueAssertions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Creates the parent folders and the file; the owner's execute bit decides whether it can count as
// an R. A failed ASSERT_TRUE in here leaves this helper but not the calling test.
void makeFile(const QString &path, bool executable)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    file.setPermissions(permissions);
}

} // namespace

TEST(RLocator, PreferredThenCandidatesInOrder)
{
    QTemporaryDir root;
    const QString r = root.path();
    EXPECT_EQ(RLocator::find(QString(), r), std::nullopt);

    makeFile(r + "/usr/bin/R", true);
    EXPECT_EQ(RLocator::find(QString(), r), r + "/usr/bin/R");

    // Earlier in the list wins; a plain file or a directory does not count.
    makeFile(r + "/opt/homebrew/bin/R", false);
    QDir().mkpath(r + "/usr/local/bin/R");
    EXPECT_EQ(RLocator::find(QString(), r), r + "/usr/bin/R");
    makeFile(r + "/Library/Frameworks/R.framework/Resources/bin/R", true);
    EXPECT_EQ(RLocator::find(QString(), r), r + "/Library/Frameworks/R.framework/Resources/bin/R");

    // The preferred path is taken as given when executable, passed over otherwise.
    makeFile(r + "/custom/R", true);
    EXPECT_EQ(RLocator::find(r + "/custom/R", r), r + "/custom/R");
    EXPECT_EQ(RLocator::find(r + "/opt/homebrew/bin/R", r), r + "/Library/Frameworks/R.framework/Resources/bin/R");
    EXPECT_EQ(RLocator::find(QStringLiteral("~/R"), r), r + "/Library/Frameworks/R.framework/Resources/bin/R");

    // The link itself is the answer, not the file it points to, so the path stays the one that was
    // set.
    QFile::link(r + "/custom/R", r + "/link-to-R");
    EXPECT_EQ(RLocator::find(r + "/link-to-R", r), r + "/link-to-R");
}

TEST(RLocator, FindsTheInstalledR)
{
    const auto found = RLocator::find();
    ASSERT_HAS_VALUE(found);
    EXPECT_TRUE(QFileInfo(*found).isExecutable());
}

TEST(RLocator, TheSettingBecomesOnePathForTheWarningAndTheStart)
{
    QTemporaryDir home;
    const QString h = home.path();
    makeFile(h + "/R/bin/R", true);
    makeFile(h + "/plain", false);
    struct Case {
        const char *setting;
        QString path;
        bool missing;
    };
    const Case cases[] = {
        {"", "", false},
        {" \t ", "", false},
        {"~/R/bin/R", h + "/R/bin/R", false},
        {"  ~/R/bin/R \t", h + "/R/bin/R", false},
        {"~", h, true},
        {"~/plain", h + "/plain", true},
        {"~/nothing", h + "/nothing", true},
        // Only a leading tilde, and only before a separator, is the home.
        {"~ann/R", "~ann/R", true},
        {"/x/~/R", "/x/~/R", true},
        // Line breaks are part of the path, not trimmed.
        {"~/R/bin/R\n", h + "/R/bin/R\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        const QString setting = QString::fromUtf8(c.setting);
        EXPECT_EQ(RLocator::preferredPath(setting, h), c.path);
        // A blank setting means no preference and is not missing. A folder, such as the home
        // itself for ~, is missing just like a file without the execute bit.
        EXPECT_EQ(RLocator::isMissing(setting, h), c.missing);
        // What shows no warning is what starts.
        if (!c.missing && !c.path.isEmpty()) {
            EXPECT_EQ(RLocator::find(RLocator::preferredPath(setting, h), h), c.path);
        }
    }
}
