#pragma once

// A workspace whose desktop is the test: alerts, panels, the beep, default
// applications and the desktop's recent documents are recorded and
// answered here. Files live in a temporary folder; R starts only when asked.
#include "Preferences/Preferences.h"
#include "App/Workspace.h"
#include "Panes/DocumentStore.h"

#include "FakeDesktop.h"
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

namespace vesk::test {

// Autosave copies and every other application folder go to the test
// location, never into the user's.
inline const bool documentTestMode = (QStandardPaths::setTestModeEnabled(true), true);

struct DocumentFixture : FakeDesktop {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};

    // This fixture's names for the desktop's records.
    QList<DocumentPlatform::SavePanel> &panels = savePanels;
    QList<std::optional<QString>> &panelAnswers = saveAnswers;
    QList<QUrl> &openedExternally = opened;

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
        install(services);
        workspace = std::make_unique<Workspace>(preferences, services);
    }

    DocumentStore &store() { return workspace->documents(); }
    // Saves with the desktop's answers given at once; whether the file was
    // written.
    bool save(EditorDocument &document, bool as) { return saveNow(store(), document, as); }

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
