#pragma once

// The desktop as a test: the workspace's sheets, the document store's
// application-modal alerts and panels, the beep, the file manager, default
// applications, opened addresses and the desktop's recent documents are
// recorded here and answered from queues. Answers come at once unless the
// queue is empty and holding is asked for; a held answer waits until the
// test gives it, from a later turn of the event loop.
#include "App/Workspace.h"
#include "QtPrinters.h"
#include "Panes/DocumentPlatform.h"
#include "Panes/DocumentStore.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <ostream>

namespace vesk::test {

struct FakeDesktop {
    // Sheets (window-modal, through the workspace): problems are dismissed
    // at once; questions are answered in order from `sheetAnswers`, or held
    // in `heldSheets` while it is empty.
    QList<WorkspaceAlert> sheets;
    QList<int> sheetAnswers;
    QList<WorkspaceAlert::Answer> heldSheets;
    // Application-modal alerts: answered from `alertAnswers`; while it is
    // empty -1, or held in `heldAlerts` with `holdAlerts`.
    QList<WorkspaceAlert> alerts;
    QList<int> alertAnswers;
    bool holdAlerts = false;
    QList<WorkspaceAlert::Answer> heldAlerts;
    // Save panels: answered from `saveAnswers`; while it is empty none, or
    // held in `heldSavePanels` with `holdSavePanels`.
    QList<DocumentPlatform::SavePanel> savePanels;
    QList<std::optional<QString>> saveAnswers;
    bool holdSavePanels = false;
    QList<DocumentPlatform::Chosen> heldSavePanels;
    QStringList openPanelAnswer;
    QList<std::optional<QString>> openPanelFolders;
    QList<DocumentPlatform::FolderPanel> folderPanels;
    QList<std::optional<QString>> folderAnswers;
    int beeps = 0;
    // Desktop entry by file suffix.
    QMap<QString, QString> defaultApplications;
    QList<QUrl> opened;
    QStringList shownInFileManager;
    QStringList notedRecent;
    int recentCleared = 0;

    // Puts this desktop into the services; it must outlive the workspace.
    void install(Workspace::Services &services)
    {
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
        platform.alert = [this](const WorkspaceAlert &alert, QObject *, WorkspaceAlert::Answer answer) {
            alerts.append(alert);
            if (!alertAnswers.isEmpty())
                answer(alertAnswers.takeFirst());
            else if (holdAlerts)
                heldAlerts.append(std::move(answer));
            else
                answer(-1);
        };
        platform.savePanel = [this](const DocumentPlatform::SavePanel &panel, QObject *,
                                    DocumentPlatform::Chosen chosen) {
            savePanels.append(panel);
            if (!saveAnswers.isEmpty())
                chosen(saveAnswers.takeFirst());
            else if (holdSavePanels)
                heldSavePanels.append(std::move(chosen));
            else
                chosen(std::nullopt);
        };
        platform.openPanel = [this](const std::optional<QString> &start, QObject *,
                                    DocumentPlatform::ChosenFiles chosen) {
            openPanelFolders.append(start);
            chosen(openPanelAnswer);
        };
        platform.folderPanel = [this](const DocumentPlatform::FolderPanel &panel, QObject *,
                                      DocumentPlatform::Chosen chosen) {
            folderPanels.append(panel);
            chosen(folderAnswers.isEmpty() ? std::nullopt : folderAnswers.takeFirst());
        };
        platform.showInFileManager = [this](const QString &path) { shownInFileManager.append(path); };
        platform.beep = [this] { ++beeps; };
        platform.defaultApplication = [this](const QString &path) -> std::optional<QString> {
            const QString suffix = QFileInfo(path).suffix();
            if (!defaultApplications.contains(suffix))
                return std::nullopt;
            return defaultApplications.value(suffix);
        };
        platform.openURL = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        platform.noteRecentDocument = [this](const QString &path) { notedRecent.append(path); };
        platform.clearRecentDocuments = [this] { ++recentCleared; };
        platform.applicationID = QStringLiteral("vesk.desktop");
    }
};

// Saves with the desktop's answers given at once; whether the file was
// written.
inline bool saveNow(DocumentStore &store, EditorDocument &document, bool as)
{
    std::optional<bool> saved;
    store.save(document, as, [&saved](bool written) { saved = written; });
    EXPECT_HAS_VALUE(saved) << "the save waits for an answer";
    return saved.value_or(false);
}

} // namespace vesk::test
