#include "Panes/DocumentPlatform.h"

#include "Documents/RecentlyUsedFile.h"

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
#include <QProcess>
#include <QPushButton>

namespace vesk {

namespace {

const QString cancelTitle = QStringLiteral("Cancel");

// The save panel's types, in order; other extensions may be typed.
const QStringList saveFilters = {QStringLiteral("R script (*.R)"), QStringLiteral("R Markdown (*.Rmd)"),
                                 QStringLiteral("Text (*.txt)"), QStringLiteral("All files (*)")};

RecentlyUsedFile::Application ownApplication()
{
    return {QStringLiteral("Vesk"), QStringLiteral("'vesk %u'")};
}

} // namespace

int DocumentPlatform::runAlert(const WorkspaceAlert &alert)
{
    QMessageBox box(QMessageBox::Warning, QString(), alert.message);
    box.setInformativeText(alert.informativeText);
    box.setWindowModality(Qt::ApplicationModal);
    QList<QAbstractButton *> buttons;
    for (const QString &title : alert.buttons) {
        const QMessageBox::ButtonRole role = buttons.isEmpty()         ? QMessageBox::AcceptRole
                                             : title == cancelTitle ? QMessageBox::RejectRole
                                                                      : QMessageBox::DestructiveRole;
        QPushButton *button = box.addButton(title, role);
        if (buttons.isEmpty())
            box.setDefaultButton(button);
        if (title == cancelTitle)
            box.setEscapeButton(button);
        buttons.append(button);
    }
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

std::optional<QString> DocumentPlatform::runSavePanel(const SavePanel &panel)
{
    QFileDialog dialog(nullptr, QString(), panel.folder.value_or(QString()));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog, which takes the application's palette: a desktop's
    // dialog would stay light in the dark appearance.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setNameFilters(saveFilters);
    const QString suffix = QFileInfo(panel.name).suffix();
    QString filter = saveFilters.last();
    for (const QString &candidate : saveFilters) {
        if (candidate.contains(QStringLiteral("*.") + suffix + QLatin1Char(')')))
            filter = candidate;
    }
    dialog.selectNameFilter(filter);
    dialog.selectFile(panel.name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QStringList DocumentPlatform::runOpenPanel(const std::optional<QString> &folder)
{
    return QFileDialog::getOpenFileNames(nullptr, QString(), folder.value_or(QString()), QString(), nullptr,
                                         QFileDialog::DontUseNativeDialog);
}

std::optional<QString> DocumentPlatform::runFolderPanel(const FolderPanel &panel)
{
    QFileDialog dialog(nullptr, panel.message, panel.folder.value_or(QString()));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, panel.button);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void DocumentPlatform::showInDesktopFileManager(const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    // Answered later, so a desktop without the service never holds the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), qApp);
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
    if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return std::nullopt;
    }
    const QString entry = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    if (entry.isEmpty())
        return std::nullopt;
    return entry;
}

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
    if (!platform.folderPanel)
        platform.folderPanel = &DocumentPlatform::runFolderPanel;
    if (!platform.showInFileManager)
        platform.showInFileManager = &DocumentPlatform::showInDesktopFileManager;
    if (!platform.defaultApplication)
        platform.defaultApplication = &DocumentPlatform::desktopDefaultApplication;
    if (!platform.openURL)
        platform.openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    if (!platform.noteRecentDocument) {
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
