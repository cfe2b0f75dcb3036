// The data viewer's numbers under a German locale, whose decimal comma
// printf and strtod would follow: R, JSON and the clipboard must still see
// a point. The locale is built from glibc's sources into a private folder.
#include "Data/CNumber.h"
#include "Data/DataFormat.h"
#include "Data/DataQuery.h"
#include "Data/Lenient.h"

#include "DataTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <cstdlib>

using namespace vesk;

namespace {

class GermanLocale {
public:
    GermanLocale()
    {
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        if (localedef.isEmpty() || !m_dir.isValid()) {
            m_problem = "localedef is missing";
            return;
        }
        QProcess build;
        build.start(localedef, {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                QStringLiteral("UTF-8"), m_dir.filePath(QStringLiteral("de_DE.UTF-8"))});
        if (!build.waitForFinished(120000) || build.exitStatus() != QProcess::NormalExit) {
            m_problem = "localedef did not finish";
            return;
        }
        // localedef reports warnings with status 1 but still writes the locale.
        m_savedPath = qgetenv("LOCPATH");
        m_hadPath = qEnvironmentVariableIsSet("LOCPATH");
        qputenv("LOCPATH", QFile::encodeName(m_dir.path()));
        m_saved = std::setlocale(LC_ALL, nullptr);
        m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (!m_active)
            m_problem = ("setlocale failed: " + build.readAllStandardError()).toStdString();
    }
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, m_saved.c_str());
        if (m_hadPath)
            qputenv("LOCPATH", m_savedPath);
        else
            qunsetenv("LOCPATH");
    }
    bool isActive() const { return m_active; }
    const std::string &problem() const { return m_problem; }

private:
    QTemporaryDir m_dir;
    std::string m_saved;
    QByteArray m_savedPath;
    bool m_hadPath = false;
    bool m_active = false;
    std::string m_problem;
};

} // namespace

TEST(DataLocale, NumbersIgnoreTheGermanLocale)
{
    GermanLocale german;
    ASSERT_TRUE(german.isActive()) << german.problem();
    // The locale really is in force: the C library writes a comma now.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
    ASSERT_STREQ(buffer, "0,5");

    EXPECT_EQ(DataFormat::number(1234.5678, 5), "1234.6");
    EXPECT_EQ(DataFormat::number(2.5e15, 5), "2.5e+15");
    EXPECT_EQ(DataFormat::percent(2345, 100000), "2.3%");
    EXPECT_TRUE(DataFormat::isRNumber(u"0.5"));
    EXPECT_FALSE(DataFormat::isRNumber(u"0,5"));
    EXPECT_EQ(CNumber::parse(u"0.5"), 0.5);
    EXPECT_EQ(CNumber::parse(u"0x1p4"), 16.0);
    EXPECT_EQ(CNumber::parse(u"+5"), 5.0);
    EXPECT_EQ(CNumber::parse(u"1,5"), std::nullopt);
    EXPECT_EQ(Lenient::number(JSONValue("-3.5e2")), -350.0);
    EXPECT_EQ(Lenient::string(JSONValue(0.25)), "0.25");
    EXPECT_EQ(RArgument(0.5).literal(), "0.5");
    EXPECT_EQ(DataQuery(0, 200, 0, true, "1.5").rCall("r1", "df"),
              R"(.vesk$data("r1", "df", offset = 0L, limit = 200L, sort = 1L, desc = TRUE, filter = "1.5"))");
}
