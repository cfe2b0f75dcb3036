// A window's close flow and edited mark, answered through the test's
// presenter (or the real boxes, to look at them); R is never found.
#include "Support/ColorContrast.h"

#include "../Screens.h"
#include "WindowTestKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMessageBox>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

TEST(WindowClosing, UnsavedScriptWalksTheReviewAndACancelKeepsEverything)
{
    WindowTestKit kit;
    const QString file = kit.write(QStringLiteral("draft.R"), "a <- 1\n");
    auto window = kit.window();
    QPointer<WorkspaceWindow> guard(window.get());
    Workspace &workspace = window->workspace();
    ASSERT_TRUE(kit.registry.all().contains(&workspace));
    // Qt replaces [*] with its modified marker whenever isWindowModified() is true.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vesk[*]"));
    workspace.documents().open(QUrl::fromLocalFile(file));
    // Opening finishes later, so the script list is polled before its first entry is taken.
    ASSERT_TRUE(waitUntil([&] { return !workspace.documents().scripts().isEmpty(); }));
    const std::shared_ptr<EditorDocument> script = workspace.documents().scripts().first();
    EXPECT_FALSE(window->isWindowModified());
    // Stands in for typing. The window's mark has to follow at once, as no events are processed
    // before the check.
    script->storeEditedText(QStringLiteral("a <- 2\n"));
    EXPECT_TRUE(window->isWindowModified());

    // Cancel: the window, its script and its session stay.
    kit.answers = {1};
    // Answers are button positions counted from zero: Save, Cancel, Don't Save.
    window->close();
    EXPECT_TRUE(waitUntil([&] { return kit.alerts.size() == 1; }));
    EXPECT_EQ(kit.alerts.first().message,
              QStringLiteral("Do you want to save the changes you made to \u201cdraft.R\u201d?"));
    // Gives a close that wrongly went ahead the time to show before the checks below.
    test::pumpEvents(50);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(kit.count(QStringLiteral("endSession")), 0);
    EXPECT_TRUE(kit.registry.all().contains(&workspace));

    // Don't Save: the session ends, the registry lets go, the window closes
    // and the workspace ends once more as it goes.
    kit.answers = {2};
    window->close();
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    // One question for each close: the earlier Cancel is not remembered.
    EXPECT_EQ(kit.alerts.size(), 2);
    EXPECT_TRUE(kit.registry.all().isEmpty());
    EXPECT_EQ(kit.count(QStringLiteral("endSession")), 2);
    // The file still holds its first text, so Don't Save wrote nothing.
    EXPECT_EQ(WindowTestKit::read(file), QByteArray("a <- 1\n"));

}

TEST(WindowClosing, EditedMarkFollowsSavingAndADeletedFile)
{
    WindowTestKit kit;
    const QString file = kit.write(QStringLiteral("kept.R"), "k <- 1\n");
    auto window = kit.window();
    DocumentStore &documents = window->workspace().documents();
    documents.open(QUrl::fromLocalFile(file));
    ASSERT_TRUE(waitUntil([&] { return !documents.scripts().isEmpty(); }));
    const std::shared_ptr<EditorDocument> script = documents.scripts().first();
    script->storeEditedText(QStringLiteral("k <- 2\n"));
    ASSERT_TRUE(window->isWindowModified());
    ASSERT_TRUE(test::saveNow(documents, *script, false));
    EXPECT_FALSE(window->isWindowModified());
    // With the file gone the text exists only in the editor, so even a script that was just saved
    // counts as modified.
    QFile::remove(file);
    // Called directly so that the test does not depend on when a change on disk would be noticed.
    documents.checkDisk();
    EXPECT_TRUE(window->isWindowModified());
}

TEST(WindowClosing, ASheetOnTheWindowRefusesWithABeep)
{
    WindowTestKit kit;
    auto window = kit.window();
    // A window-modal child blocks the window, so closing has to be refused with one beep and not
    // queued for later.
    auto *sheet = new QDialog(window.get());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    window->close();
    test::pumpEvents(50);
    EXPECT_EQ(kit.beeps, 1);
    EXPECT_TRUE(window->isVisible());
    // Deleting the sheet also takes it off its parent's list of children, so the window will not
    // delete it again.
    delete sheet;
    window->close();
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(kit.beeps, 1);
}

TEST(WindowOpening, ANewWindowFitsItsScreenWithRoomForTheFrame)
{
    struct Case {
        QRect available;
        QSize opened;
    };
    // The available area loses 8 in width and 40 in height for the frame: 1400 x 900 gives 1392 x
    // 860, and 1440 x 876 gives 1432 x 836. The default size is the upper limit and the minimum
    // size the lower, so 800 x 600 opens at the minimum. An empty rectangle, which says nothing
    // about the screen, gives the default.
    const Case cases[] = {
        {QRect(0, 0, 2560, 1440), WorkspaceWindow::defaultSize},
        // A screen just the default size still shows the window's bottom.
        {QRect(0, 0, 1400, 900), QSize(1392, 860)},
        {QRect(0, 24, 1440, 876), QSize(1432, 836)},
        {QRect(0, 0, 800, 600), WorkspaceWindow::minimumWindowSize},
        {QRect(), WorkspaceWindow::defaultSize},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WorkspaceWindow::openingSize(c.available), c.opened) << c.available.width() << "x" << c.available.height();
}

namespace {

// The most common colour of `image` within `rect`, and the colour there
// that stands out from it most, as their contrast ratio.
struct Inks {
    QColor background;
    QColor text;
    // 1 is the contrast of a colour with itself, so an area of one flat colour keeps it and fails
    // a readability check.
    qreal ratio = 1;
};

// Works in two passes, because contrast can only be measured once the background is settled.
// Taking the strongest contrast picks the solid part of the letters over the blended pixels at
// their smoothed edges.
Inks inksIn(const QImage &image, const QRect &rect)
{
    QHash<QRgb, int> counts;
    // Keeps the loops inside the image, as part of a widget may lie beyond it.
    const QRect inside = rect.intersected(image.rect());
    // Forces full opacity, so pixels that differ only in alpha count as the same colour.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    Inks inks;
    int most = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > most) {
            most = it.value();
            inks.background = QColor::fromRgb(it.key());
        }
    }
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        const qreal ratio = ColorContrast::ratio(QColor::fromRgb(it.key()), inks.background);
        if (ratio > inks.ratio) {
            inks.ratio = ratio;
            inks.text = QColor::fromRgb(it.key());
        }
    }
    return inks;
}

// Returns the first visible box found, or null, so it can be polled. It cannot tell two boxes
// apart: one has to be gone before the next is looked for.
QMessageBox *shownBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// The box's own ground, its message, its explanation and each button's
// title read at ordinary contrast, and the ground follows the appearance.
void expectReadable(QMessageBox &box, bool dark, const QString &name)
{
    const QImage image = box.grab().toImage();
    test::saveScreen(box, name);
    // Over the whole image the most common colour is the box's own ground; a palette made from it
    // is judged dark or light.
    const Inks ground = inksIn(image, image.rect());
    EXPECT_EQ(AppAppearances::isDark(QPalette(ground.background)), dark) << ground.background.name().toStdString();
    QList<QWidget *> parts;
    // These are the object names Qt itself gives the two labels of a QMessageBox. A label that is
    // not found is added as null and caught by the assertion in the loop.
    for (const char *label : {"qt_msgbox_label", "qt_msgbox_informativelabel"})
        parts.append(box.findChild<QLabel *>(QLatin1String(label)));
    for (QAbstractButton *button : box.buttons())
        parts.append(button);
    for (QWidget *part : std::as_const(parts)) {
        // A failing ASSERT returns from this helper only; the test that called it carries on.
        ASSERT_NE(part, nullptr);
        SCOPED_TRACE(part->objectName().toStdString() + " " + part->property("text").toString().toStdString());
        // The image shows the whole box, so the part's rectangle is mapped to the box's
        // coordinates first.
        const Inks inks = inksIn(image, QRect(part->mapTo(&box, QPoint(0, 0)), part->size()));
        EXPECT_GE(inks.ratio, 4.5) << inks.text.name().toStdString() << " on " << inks.background.name().toStdString();
    }
}

} // namespace

// The real boxes, in both appearances: the window's sheet that asks about
// unsaved changes, and the application-modal alert of a window not shown.
TEST(WindowClosing, TheSaveQuestionReadsInBothAppearances)
{
    WindowTestKit kit;
    const QString file = kit.write(QStringLiteral("draft.R"), "a <- 1\n");
    Workspace::Services services = kit.services();
    // Without the test's presenter the questions appear as real message boxes.
    services.presenter = nullptr;
    auto window = kit.window(false, &services);
    Workspace &workspace = window->workspace();
    workspace.documents().open(QUrl::fromLocalFile(file));
    ASSERT_TRUE(waitUntil([&] { return !workspace.documents().scripts().isEmpty(); }));
    workspace.documents().scripts().first()->storeEditedText(QStringLiteral("a <- 2\n"));

    // The body runs once for each appearance on the same window, so each run has to leave it open
    // with its script still modified. An ASSERT in here ends only the current run.
    test::inBothAppearances([&](const QString &suffix) {
        const bool dark = suffix.endsWith(QLatin1String("dark"));
        window->close();
        QMessageBox *sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = shownBox()) != nullptr; }));
        EXPECT_EQ(sheet->parentWidget(), window.get());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        expectReadable(*sheet, dark, QStringLiteral("save-question") + suffix);
        // Dismissing the box counts as Cancel, which keeps the window open for the next steps.
        sheet->reject();
        // The sheet must be gone before the next box opens, or shownBox() could return it again.
        ASSERT_TRUE(waitUntil([&] { return shownBox() == nullptr; }));
        EXPECT_TRUE(window->isVisible());

        std::optional<int> answered;
        WorkspaceAlert alert{QStringLiteral("Do you want to save the changes you made to \u201cdraft.R\u201d?"),
                             QStringLiteral("Your changes will be lost if you don\u2019t save them."),
                             {QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Don\u2019t Save")}};
        // The answer arrives through the callback after this call, which is why the box can be
        // examined while it is open.
        DocumentPlatform::runAlert(alert, window.get(), [&](int index) { answered = index; });
        QMessageBox *modal = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (modal = shownBox()) != nullptr; }));
        expectReadable(*modal, dark, QStringLiteral("save-question-modal") + suffix);
        modal->reject();
        // The callback writes to a local variable by reference, so it has to have run before this
        // body returns.
        ASSERT_TRUE(waitUntil([&] { return answered.has_value(); }));
    });
    // Puts back the text the file holds, so that no change is left to ask about when the window
    // goes.
    workspace.documents().scripts().first()->storeEditedText(QStringLiteral("a <- 1\n"));
}
