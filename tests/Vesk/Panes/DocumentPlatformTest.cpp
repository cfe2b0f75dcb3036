/*
 * Checks DocumentPlatform against a desktop made up for the test and against real dialogs on
 * screen. The first test writes a default application into temporary XDG folders and expects the
 * lookup to return it. The second opens the save and open panels in turn on one folder of four
 * files, finds each dialog among the application's top-level widgets and measures its columns.
 * Every dialog has to be gone before the next opens, since the search takes the first visible one.
 */
#include "Panes/DocumentPlatform.h"

#include "Support/FileDialogLook.h"

#include "../Screens.h"
#include "DocumentFixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <functional>

using namespace vesk;

namespace {

// Points the user's desktop settings at a folder of its own while it lives.
// The system's data folders stay: the MIME database lives there.
struct DesktopEnvironment {
    // Pairs by position with the constructor's `folders`; both loops stop at 3, so a further name
    // needs a folder there and a higher bound.
    static constexpr const char *names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS"};
    QTemporaryDir folder;
    QList<QByteArray> old;

    DesktopEnvironment()
    {
        const QStringList folders = {QStringLiteral("config"), QStringLiteral("data"), QStringLiteral("system-config")};
        for (int i = 0; i < 3; ++i) {
            old.append(qgetenv(names[i]));
            qputenv(names[i], folder.filePath(folders[i]).toUtf8());
        }
    }
    // Runs before `folder` is destroyed, so the variables stop naming the temporary folder before
    // it is deleted.
    ~DesktopEnvironment()
    {
        for (int i = 0; i < 3; ++i)
            restore(names[i], old[i]);
    }
    static void restore(const char *name, const QByteArray &value)
    {
        // qgetenv gives an empty array for an unset variable as for an empty one, so both come
        // back unset; the XDG rules treat the two alike.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    void write(const QString &name, const QByteArray &text) const
    {
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failure here returns from this helper only; the test body carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

} // namespace

TEST(DocumentPlatform, AsksTheDesktopWhichApplicationOpensAFile)
{
    DesktopEnvironment desktop;
    // The file is never created, so its type comes from the name alone.
    const QString file = desktop.folder.filePath(QStringLiteral("table.ods"));
    const QByteArray type = QMimeDatabase().mimeTypeForFile(file).name().toUtf8();
    ASSERT_FALSE(type.isEmpty());

    // The list names the default by desktop file ID, which is the entry's file name under
    // data/applications; the two must match.
    desktop.write(QStringLiteral("config/mimeapps.list"), "[Default Applications]\n" + type + "=org.example.Sheets.desktop\n");
    desktop.write(QStringLiteral("data/applications/org.example.Sheets.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Sheets\nExec=true %f\nMimeType=" + type + ";\n");
    EXPECT_EQ(DocumentPlatform::desktopDefaultApplication(file), QStringLiteral("org.example.Sheets.desktop"));
}

namespace {

QFileDialog *shownFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

// The save and the open panel, at the size they open with and in both
// appearances: Qt's own, in the application's palette, each file's size,
// type and date whole beside a name column of room, and their titles too.
TEST(DocumentPlatform, FileDialogsShowTheirColumnsWhole)
{
    QTemporaryDir folder;
    // The row count awaited below is these four files; the long name competes with the other
    // columns for width.
    const std::pair<const char *, int> files[] = {
        {"analysis.R", 120}, {"plot-1.png", 34000}, {"notes.txt", 9}, {"a very long report about fuel economy.Rmd", 2048}};
    for (const auto &[name, size] : files) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    struct Case {
        const char *name;
        std::function<void(QObject *)> open;
    };
    const Case cases[] = {
        {"save-panel",
         [&](QObject *context) {
             // A name of no listed type: every file shows.
             DocumentPlatform::runSavePanel({QStringLiteral("summary"), folder.path()}, context,
                                            [](const std::optional<QString> &) {});
         }},
        {"open-panel",
         [&](QObject *context) { DocumentPlatform::runOpenPanel(folder.path(), context, [](const QStringList &) {}); }},
    };
    test::inBothAppearances([&](const QString &suffix) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            QObject context;
            c.open(&context);
            QFileDialog *dialog = nullptr;
            // The predicate also stores the dialog it finds, so `dialog` is set once the wait
            // succeeds.
            ASSERT_TRUE(test::waitUntil([&] { return (dialog = shownFileDialog()) != nullptr; }));
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(dialog->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
            auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            ASSERT_NE(tree, nullptr);
            QAbstractItemModel *model = tree->model();
            // The folder read, its dates and types known, the columns fitted.
            ASSERT_TRUE(test::waitUntil([&] { return model->rowCount(tree->rootIndex()) == 4; }))
                << model->rowCount(tree->rootIndex());
            test::pumpEvents(50);
            QHeaderView *header = tree->header();
            EXPECT_GE(header->sectionSize(0), FileDialogLook::nameRoom);
            EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0) << "all four columns in view";
            // Item text is inset by the focus margin plus one pixel on each side: a style margin
            // of 2 gives 2 * (2 + 1) = 6, so a 60 pixel text needs a 66 pixel column.
            const int margin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
            // Starts after the name column, which is held only to its minimum width, so a long
            // name may be cut short.
            for (int column = 1; column < header->count(); ++column) {
                EXPECT_LE(header->sectionSizeHint(column), header->sectionSize(column)) << "the title of " << column;
                for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
                    const QString text = model->index(row, column, tree->rootIndex()).data().toString();
                    EXPECT_LE(tree->fontMetrics().horizontalAdvance(text) + margin, header->sectionSize(column))
                        << text.toStdString();
                }
            }
            test::saveScreen(*dialog, QString::fromLatin1(c.name) + suffix);
            dialog->reject();
            // Without this wait the next case could pick up the dialog just rejected instead of
            // its own.
            ASSERT_TRUE(test::waitUntil([&] { return shownFileDialog() == nullptr; }));
        }
    });
}
