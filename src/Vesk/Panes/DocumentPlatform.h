#pragma once

#include "Support/WorkspaceAlert.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace vesk {

// What the document store asks of the desktop: application-modal alerts
// and file panels, the beep, the application that opens a file, and the
// desktop's list of recent documents. Tests put their own answers in; every
// member left empty takes the desktop's own (completed()). Alerts and panels
// return at once and answer later, exactly once unless `context` is gone
// first, never after.
struct DocumentPlatform {
    struct SavePanel {
        // The name field's text.
        QString name;
        // The folder shown first; none for the panel's own choice.
        std::optional<QString> folder;
    };

    // A folder panel: its message, the button that confirms it and the
    // folder shown first.
    struct FolderPanel {
        QString message;
        QString button;
        std::optional<QString> folder;
    };

    using Chosen = std::function<void(const std::optional<QString> &path)>;
    using ChosenFiles = std::function<void(const QStringList &paths)>;

    // An application-modal alert; the answer is the index of the chosen
    // button, -1 when it was dismissed otherwise.
    std::function<void(const WorkspaceAlert &alert, QObject *context, WorkspaceAlert::Answer answer)> alert;
    // The chosen path; none when cancelled. The panel asks itself before it
    // replaces a file.
    std::function<void(const SavePanel &panel, QObject *context, Chosen chosen)> savePanel;
    // Files, no folders; empty when cancelled.
    std::function<void(const std::optional<QString> &folder, QObject *context, ChosenFiles chosen)> openPanel;
    // One folder, which the panel may create; none when cancelled.
    std::function<void(const FolderPanel &panel, QObject *context, Chosen chosen)> folderPanel;
    // The file manager comes forward with the file selected.
    std::function<void(const QString &path)> showInFileManager;
    std::function<void()> beep;
    // The desktop entry ("org.gnome.TextEditor.desktop") that opens the file
    // by default; none when there is none.
    std::function<std::optional<QString>(const QString &path)> defaultApplication;
    std::function<bool(const QUrl &url)> openURL;
    // The desktop's recent documents.
    std::function<void(const QString &path)> noteRecentDocument;
    std::function<void()> clearRecentDocuments;
    // This application's desktop entry, to tell it apart from the others.
    QString applicationID;
    // One HTML file; none when cancelled.
    std::function<void(const std::optional<QString> &folder, QObject *context, Chosen chosen)> htmlPanel;

    DocumentPlatform completed() const;

    // The desktop's own ways, one by one.
    static void runAlert(const WorkspaceAlert &alert, QObject *context, WorkspaceAlert::Answer answer);
    static void runSavePanel(const SavePanel &panel, QObject *context, Chosen chosen);
    static void runOpenPanel(const std::optional<QString> &folder, QObject *context, ChosenFiles chosen);
    static void runFolderPanel(const FolderPanel &panel, QObject *context, Chosen chosen);
    static void runHTMLPanel(const std::optional<QString> &folder, QObject *context, Chosen chosen);
    // The desktop's file manager over D-Bus (org.freedesktop.FileManager1),
    // else the folder that holds the file in its default application.
    static void showInDesktopFileManager(const QString &path);
    // `xdg-mime query default` of the file's type.
    static std::optional<QString> desktopDefaultApplication(const QString &path);
    static QString ownApplicationID();
};

} // namespace vesk
