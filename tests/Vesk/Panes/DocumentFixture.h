#pragma once

// A workspace whose desktop is the test: alerts, panels, the beep, default
// applications and the desktop's recent documents are recorded and
// answered here. Files live in a temporary folder; R starts only when asked.
#include "Preferences/Preferences.h"
#include "App/Workspace.h"
#include "Panes/DocumentStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vesk::test {

// Autosave copies and every other application folder go to the test
// location, never into the user's.
inline const bool documentTestMode = (QStandardPaths::setTestModeEnabled(true), true);

struct DocumentFixture {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};

    // Sheets (window-modal, through the workspace): problems are dismissed
    // at once; questions are answered in order from `sheetAnswers`, or held
    // in `heldSheets` while it is empty.
    QList<WorkspaceAlert> sheets;
    QList<int> sheetAnswers;
    QList<WorkspaceAlert::Answer> heldSheets;
    // Application-modal alerts: answered from `alertAnswers`, -1 when empty.
    QList<WorkspaceAlert> alerts;
    QList<int> alertAnswers;
    QList<DocumentPlatform::SavePanel> panels;
    QList<std::optional<QString>> panelAnswers;
    QStringList openPanelAnswer;
    QList<std::optional<QString>> openPanelFolders;
    int beeps = 0;
    // Desktop entry by file suffix.
    QMap<QString, QString> defaultApplications;
    QList<QUrl> openedExternally;
    QStringList notedRecent;
    int recentCleared = 0;

    std::unique_ptr<Workspace> workspace;

    // With `withR`, startR() finds the installed R.
    explicit DocumentFixture(bool withR = false, Workspace::Tools tools = {}, WorkspaceHooks hooks = {})
    {
        Workspace::Services services;
        services.tools = std::move(tools);
        services.hooks = std::move(hooks);
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        if (!withR)
            services.findR = [](const QString &) { return std::nullopt; };
        services.presenter = [this](const WorkspaceAlert &alert, QObject *, WorkspaceAlert::Answer answer) {
            sheets.append(alert);
            if (alert.buttons == QStringList{QStringLiteral("OK")})
                answer(0);
            else if (sheetAnswers.isEmpty())
                heldSheets.append(std::move(answer));
            else
                answer(sheetAnswers.takeFirst());
        };
        DocumentPlatform &platform = services.documentPlatform;
        platform.alert = [this](const WorkspaceAlert &alert) {
            alerts.append(alert);
            return alertAnswers.isEmpty() ? -1 : alertAnswers.takeFirst();
        };
        platform.savePanel = [this](const DocumentPlatform::SavePanel &panel) {
            panels.append(panel);
            return panelAnswers.isEmpty() ? std::nullopt : panelAnswers.takeFirst();
        };
        platform.openPanel = [this](const std::optional<QString> &start) {
            openPanelFolders.append(start);
            return openPanelAnswer;
        };
        platform.beep = [this] { ++beeps; };
        platform.defaultApplication = [this](const QString &path) -> std::optional<QString> {
            const QString suffix = QFileInfo(path).suffix();
            if (!defaultApplications.contains(suffix))
                return std::nullopt;
            return defaultApplications.value(suffix);
        };
        platform.openURL = [this](const QUrl &url) {
            openedExternally.append(url);
            return true;
        };
        platform.noteRecentDocument = [this](const QString &path) { notedRecent.append(path); };
        platform.clearRecentDocuments = [this] { ++recentCleared; };
        platform.applicationID = QStringLiteral("vesk.desktop");
        workspace = std::make_unique<Workspace>(preferences, services);
    }

    DocumentStore &store() { return workspace->documents(); }

    QString path(const QString &name) const { return QDir(folder.path()).filePath(name); }
    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        out.write(bytes);
        return file;
    }
    static QByteArray read(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Opens a file expected to become a script tab.
    std::shared_ptr<EditorDocument> open(const QString &file)
    {
        store().open(QUrl::fromLocalFile(file));
        std::shared_ptr<EditorDocument> document = store().script(QUrl::fromLocalFile(file));
        EXPECT_TRUE(document) << file.toStdString();
        return document;
    }

    // The problems shown so far (they are shown from a task of their own).
    QList<WorkspaceAlert> problems()
    {
        QCoreApplication::processEvents();
        QList<WorkspaceAlert> out;
        for (const WorkspaceAlert &alert : sheets) {
            if (alert.buttons == QStringList{QStringLiteral("OK")})
                out.append(alert);
        }
        return out;
    }

    QStringList titles()
    {
        QStringList out;
        for (const OpenItem &item : store().items())
            out.append(item.isScript() ? item.script()->title() : item.data()->title());
        return out;
    }
    QString selectedTitle()
    {
        const std::optional<OpenItem> selected = store().selected();
        return selected && selected->isScript() ? selected->script()->title() : QString();
    }
};

} // namespace vesk::test
