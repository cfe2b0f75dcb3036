/*
 * Connects the document code to the desktop: alerts, file panels, the file manager, default
 * applications and recent files. completed() copies a platform and puts the functions here into
 * its unset members, so a handler that is already set wins. Dialogs and the file manager request
 * return at once and finish in a later signal; a dialog's answer is dropped if its context is gone
 * by then. The default application query instead blocks until it has a result or gives up.
 */
#include "Panes/DocumentPlatform.h"

#include "Documents/RecentlyUsedFile.h"
#include "Support/FileDialogLook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

namespace vesk {

namespace {

// An alert's cancel button is recognised by this exact text; under another title it gets neither
// the reject role nor the Escape key here.
const QString cancelTitle = QStringLiteral("Cancel");

// The save panel's types, in order; other extensions may be typed.
const QStringList saveFilters = {QStringLiteral("R script (*.R)"), QStringLiteral("R Markdown (*.Rmd)"),
                                 QStringLiteral("Text (*.txt)"), QStringLiteral("All files (*)")};

// Noting and clearing recent files both take the name from here, so entries are removed under the
// name they were added with.
RecentlyUsedFile::Application ownApplication()
{
    return {QStringLiteral("Vesk"), QStringLiteral("'vesk %u'")};
}

} // namespace

void DocumentPlatform::runAlert(const WorkspaceAlert &alert, QObject *context, WorkspaceAlert::Answer answer)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), alert.message);
    box->setInformativeText(alert.informativeText);
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QList<QAbstractButton *> buttons;
    for (const QString &title : alert.buttons) {
        // The first button accepts and is the default whatever its title; after it the title
        // decides. "Save", "Cancel", "Discard" get the accept, reject and destructive roles, while
        // a lone "Cancel" accepts and is also the Escape button.
        const QMessageBox::ButtonRole role = buttons.isEmpty()         ? QMessageBox::AcceptRole
                                             : title == cancelTitle ? QMessageBox::RejectRole
                                                                      : QMessageBox::DestructiveRole;
        QPushButton *button = box->addButton(title, role);
        if (buttons.isEmpty())
            box->setDefaultButton(button);
        if (title == cancelTitle)
            box->setEscapeButton(button);
        buttons.append(button);
    }
    // Becomes null when the context is destroyed while the alert is open. A context that is null
    // from the start also gets no answer.
    const QPointer<QObject> guard(context);
    // The answer is the clicked button's position in alert.buttons, or -1 when none of them was
    // clicked. WA_DeleteOnClose deletes through the event loop, so the box can still be read here.
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, guard, answer = std::move(answer)] {
        if (guard)
            answer(int(buttons.indexOf(box->clickedButton())));
    });
    box->open();
}

namespace {

// Opens the dialog and hands over its first file, or none when cancelled.
void openDialog(QFileDialog *dialog, QObject *context, DocumentPlatform::Chosen chosen)
{
    FileDialogLook::apply(*dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    const QPointer<QObject> guard(context);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, guard, chosen = std::move(chosen)](int result) {
        if (!guard)
            return;
        // A cancelled dialog may still name a selection, so the result is tested as well as the
        // list.
        const QStringList files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty())
            chosen(std::nullopt);
        else
            chosen(files.constFirst());
    });
    dialog->open();
}

} // namespace

void DocumentPlatform::runSavePanel(const SavePanel &panel, QObject *context, Chosen chosen)
{
    auto *dialog = new QFileDialog(nullptr, QString(), panel.folder.value_or(QString()));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(saveFilters);
    // Picks the filter that fits the proposed name. "report.Rmd" looks for "*.Rmd)" and finds R
    // Markdown; the closing bracket keeps "*.R)" from matching that entry too. A name without a
    // suffix, or with an unlisted one, matches nothing and keeps the last filter, all files.
    const QString suffix = QFileInfo(panel.name).suffix();
    QString filter = saveFilters.last();
    for (const QString &candidate : saveFilters) {
        if (candidate.contains(QStringLiteral("*.") + suffix + QLatin1Char(')')))
            filter = candidate;
    }
    dialog->selectNameFilter(filter);
    dialog->selectFile(panel.name);
    openDialog(dialog, context, std::move(chosen));
}

// Connects its own slot instead of using openDialog(), because the callback takes the whole
// selection. Cancelling gives an empty list, not a missing value.
void DocumentPlatform::runOpenPanel(const std::optional<QString> &folder, QObject *context, ChosenFiles chosen)
{
    auto *dialog = new QFileDialog(nullptr, QString(), folder.value_or(QString()));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    FileDialogLook::apply(*dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    const QPointer<QObject> guard(context);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, guard, chosen = std::move(chosen)](int result) {
        if (guard)
            chosen(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
}

void DocumentPlatform::runFolderPanel(const FolderPanel &panel, QObject *context, Chosen chosen)
{
    auto *dialog = new QFileDialog(nullptr, panel.message, panel.folder.value_or(QString()));
    dialog->setFileMode(QFileDialog::Directory);
    // Takes effect only in Directory mode, so the two settings belong together.
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, panel.button);
    openDialog(dialog, context, std::move(chosen));
}

void DocumentPlatform::runHTMLPanel(const std::optional<QString> &folder, QObject *context, Chosen chosen)
{
    auto *dialog = new QFileDialog(nullptr, QString(), folder.value_or(QString()),
                                   QStringLiteral("HTML (*.html *.htm)"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    FileDialogLook::apply(*dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    const QPointer<QObject> guard(context);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, guard, chosen = std::move(chosen)](int result) {
        if (!guard)
            return;
        const QStringList files = dialog->selectedFiles();
        chosen(result == QDialog::Accepted && !files.isEmpty() ? std::optional<QString>(files.first()) : std::nullopt);
    });
    dialog->open();
}

void DocumentPlatform::showInDesktopFileManager(const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // The fallback opens the containing folder without selecting the file: for "/work/a.R" it is
    // "/work".
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    // Answered later, so a desktop without the service never holds the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), qApp);
    // A missing service and a call unanswered after 5000 ms both arrive as errors and open the
    // folder instead. The application owns the watcher, so closing a window does not end the wait.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [watcher, folder] {
        if (watcher->isError())
            QDesktopServices::openUrl(folder);
        watcher->deleteLater();
    });
}

std::optional<QString> DocumentPlatform::desktopDefaultApplication(const QString &path)
{
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
    // Holds the calling thread for up to 3 seconds. The same branch handles a program that could
    // not start, a timeout, a crash and a non-zero exit; a process still running is killed and
    // waited for before its QProcess is destroyed.
    if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return std::nullopt;
    }
    // The output ends in a newline, which is trimmed; nothing left means the type has no default
    // application.
    const QString entry = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    if (entry.isEmpty())
        return std::nullopt;
    return entry;
}

// Brings the name into the form xdg-mime prints: "vesk" becomes "vesk.desktop", and a name that
// already ends so is kept.
QString DocumentPlatform::ownApplicationID()
{
    QString name = QGuiApplication::desktopFileName();
    if (name.isEmpty())
        name = QStringLiteral("vesk");
    if (!name.endsWith(QLatin1String(".desktop")))
        name += QLatin1String(".desktop");
    return name;
}

DocumentPlatform DocumentPlatform::completed() const
{
    DocumentPlatform platform = *this;
    if (!platform.alert)
        platform.alert = &DocumentPlatform::runAlert;
    if (!platform.savePanel)
        platform.savePanel = &DocumentPlatform::runSavePanel;
    if (!platform.openPanel)
        platform.openPanel = &DocumentPlatform::runOpenPanel;
    if (!platform.beep)
        platform.beep = [] { QApplication::beep(); };
    if (!platform.htmlPanel)
        platform.htmlPanel = &DocumentPlatform::runHTMLPanel;
    if (!platform.folderPanel)
        platform.folderPanel = &DocumentPlatform::runFolderPanel;
    if (!platform.showInFileManager)
        platform.showInFileManager = &DocumentPlatform::showInDesktopFileManager;
    if (!platform.defaultApplication)
        platform.defaultApplication = &DocumentPlatform::desktopDefaultApplication;
    if (!platform.openURL)
        platform.openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    if (!platform.noteRecentDocument) {
        // The file's type and the time are worked out at each call, not when the platform is
        // completed.
        platform.noteRecentDocument = [](const QString &path) {
            RecentlyUsedFile::add(RecentlyUsedFile::defaultPath(), path, QMimeDatabase().mimeTypeForFile(path).name(),
                                  ownApplication(), QDateTime::currentDateTimeUtc());
        };
    }
    if (!platform.clearRecentDocuments) {
        platform.clearRecentDocuments = [] {
            RecentlyUsedFile::removeApplication(RecentlyUsedFile::defaultPath(), ownApplication().name);
        };
    }
    if (platform.applicationID.isEmpty())
        platform.applicationID = ownApplicationID();
    return platform;
}

} // namespace vesk
