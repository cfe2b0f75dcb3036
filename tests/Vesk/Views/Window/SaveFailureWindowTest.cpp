// A save that the disk refuses, in the window: the script stays edited,
// the file keeps its bytes, and the message names the cause in full.
#include "AtomicFile.h"
#include "Panes/DocumentPlatform.h"
#include "Views/Window/WorkspaceWindow.h"

#include "BuildPaths.h"
#include "WindowTestKit.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include <cerrno>

using namespace vesk;
using test::WindowTestKit;

// Makes one save fail with a full-disk error and follows the result outwards: the completion
// reports false, the kit records one alert, the file keeps its old bytes, and script and window
// still count as edited. The recorded alert is then put up as a real message box, whose labels are
// measured against the space they have.
TEST(SaveFailureWindow, AFullDiskKeepsTheScriptEditedAndSaysWhy)
{
    WindowTestKit kit;
    const QString project = kit.mkdir(QStringLiteral("project"));
    const QString file = kit.write(QStringLiteral("project/full.R"), "x <- 1\n");
    std::unique_ptr<WorkspaceWindow> window = kit.window();
    window->workspace().setProject(QUrl::fromLocalFile(project));
    window->openURL(QUrl::fromLocalFile(file));
    const std::shared_ptr<EditorDocument> script = window->workspace().documents().script(QUrl::fromLocalFile(file));
    ASSERT_TRUE(script);
    script->setText(QStringLiteral("x <- 1\ny <- 2\n"));
    ASSERT_TRUE(test::waitUntil([&] { return window->isWindowModified(); }));

    // The seam is given the step at hand and returns an errno for it. Only the write step gets
    // ENOSPC; other steps get 0.
    AtomicFile::setSeam([](AtomicFile::Step at, const QString &) { return at == AtomicFile::Step::write ? ENOSPC : 0; });
    // Starts as true, so a completion that has not run by the check below fails the test as well.
    bool saved = true;
    window->workspace().documents().save(*script, false, [&](bool done) { saved = done; });
    // The seam is static and would outlive this save, so it is emptied at once, before a failed
    // check can leave the test.
    AtomicFile::setSeam({});
    EXPECT_FALSE(saved);
    ASSERT_EQ(kit.modalAlerts.size(), 1);
    const WorkspaceAlert alert = kit.modalAlerts.first();
    EXPECT_EQ(alert.message, QStringLiteral("\u201Cfull.R\u201D couldn\u2019t be saved: the disk is full."));
    EXPECT_EQ(WindowTestKit::read(file), QByteArray("x <- 1\n"));
    EXPECT_TRUE(script->needsSave());
    // Lets queued updates run first, so a title that lost its mark late would be noticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isWindowModified()) << "the title keeps its edited mark";

    // The alert as the desktop shows it: every word of the message and of
    // its detail on screen, none cut off.
    DocumentPlatform::runAlert(alert, window.get(), [](int) {});
    QMessageBox *box = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<QMessageBox *>(widget); candidate && candidate->isVisible())
                box = candidate;
        }
        return box != nullptr;
    }));
    for (const QString &text : {alert.message, alert.informativeText}) {
        QLabel *shown = nullptr;
        for (QLabel *label : box->findChildren<QLabel *>()) {
            if (label->text() == text)
                shown = label;
        }
        ASSERT_TRUE(shown) << text.toStdString();
        EXPECT_TRUE(shown->isVisible());
        // Lays the text out with word wrap in the label's own rectangle. A word too long for a
        // line widens the result and too many lines make it taller, so either kind of cut-off
        // shows.
        const QRect needed = shown->fontMetrics().boundingRect(shown->contentsRect(), int(shown->alignment())
                                                                                          | Qt::TextWordWrap, text);
        EXPECT_LE(needed.width(), shown->contentsRect().width()) << text.toStdString();
        EXPECT_LE(needed.height(), shown->contentsRect().height()) << text.toStdString();
    }
    const QString screens = test::binaryDir() + QStringLiteral("/screens");
    QDir().mkpath(screens);
    EXPECT_TRUE(box->grab().save(screens + QStringLiteral("/save-failure-disk-full.png")));
    // The box is still open after runAlert returned, so the test closes it itself.
    box->done(0);
}
