#pragma once

#include "Editor/CodeLanguage.h"
#include "Panes/DocumentHost.h"
#include "Panes/DocumentPlatform.h"
#include "Documents/FileStamp.h"
#include "Documents/SessionLock.h"
#include "Documents/SessionState.h"
#include "Documents/TextFileEncoding.h"
#include "Panes/OpenItem.h"
#include "Result.h"
#include "FailureNotice.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class EditorDocument;
class FolderWatcher;
class Preferences;

// The tabs of one window, in tab order, with the selected one: scripts and
// data views. It opens files by kind, makes new scripts, closes tabs (asking
// about unsaved scripts), saves, and keeps open scripts in step with their
// files. Alerts about one window go through its host; without one they are
// application-modal. A script's edits schedule its autosave and, through the
// host, its syntax check. Main thread only.
//
// The operation groups live apart: tabs and closing (DocumentStore.cpp),
// opening (DocumentStoreOpening.cpp), saving and the review of unsaved
// scripts (DocumentStoreSaving.cpp), changes on disk (DocumentStoreDisk.cpp),
// the document session and autosave (DocumentStoreSession.cpp), data tabs
// (DocumentStoreData.cpp).
class DocumentStore : public QObject {
    Q_OBJECT
public:
    // The largest file read into a script, in bytes.
    static constexpr qint64 openLimit = 50'000'000;
    static constexpr int autosaveDelayMs = 2000;
    // How often a window on a project another process holds looks whether
    // that process is still there.
    static constexpr int heldCheckMs = 1000;

    DocumentStore(Preferences &preferences, const DocumentPlatform &platform = {}, DocumentHost host = {},
                  QObject *parent = nullptr);
    ~DocumentStore() override;

    const DocumentPlatform &platform() const { return m_platform; }

    const QList<OpenItem> &items() const { return m_items; }
    const std::optional<QUuid> &selectedID() const { return m_selectedID; }
    // Only selects: no focus, no scrolling.
    void setSelectedID(const std::optional<QUuid> &id);
    std::optional<OpenItem> selected() const;
    // The scripts among the items, in tab order.
    QList<std::shared_ptr<EditorDocument>> scripts() const;
    bool showsGoToLine() const { return m_showsGoToLine; }
    void setShowsGoToLine(bool shows);
    // The highest untitled index handed out or restored; it never falls.
    int untitledCounter() const { return m_untitledCounter; }
    const std::optional<QString> &sessionKey() const { return m_sessionKey; }
    void setSessionKey(const std::optional<QString> &key) { m_sessionKey = key; }
    bool restoringSession() const { return m_restoringSession; }
    void setRestoringSession(bool restoring) { m_restoringSession = restoring; }

    // ---- opening and tabs ----
    // An open file only gets its tab selected. Otherwise by route: a text
    // file into a tab, a page or image to the viewer, a data file into R,
    // anything else to its application; `asText` reads any file as text.
    void open(const QUrl &url, bool asText = false);
    // The open panel, several files, starting in the project folder.
    void openPanel();
    // Hands the file to the desktop's application for it, never this one.
    void openExternally(const QUrl &url);
    // The open script of the file, compared by standardized path.
    std::shared_ptr<EditorDocument> script(const QUrl &url) const;
    // Another window's store with the file open, if any; one file has one
    // editor, so opening it there brings that window forward.
    DocumentStore *otherStoreWith(const QUrl &url) const;
    // A selected untitled script. The language follows from the suggested
    // name; the argument is taken for the callers' sake only.
    std::shared_ptr<EditorDocument> newScript(const QString &text, CodeLanguage language,
                                              const std::optional<QString> &suggestedName);
    // A script the session restore made, appended without selecting it.
    void addRestored(std::shared_ptr<EditorDocument> document);
    // Moves the selection by `offset` tabs, wrapping around.
    void select(int offset);
    // Asks first when the script needs saving; then removes the tab.
    void close(const OpenItem &item);
    // Closes the data tabs, and the scripts too when `scripts` is true,
    // without asking and leaving autosave copies alone.
    void putAway(bool scripts);
    // Shows 1-based `line` of a file (by path) or untitled script (by
    // title) with the caret at its start, opening the file when needed;
    // `focus` moves the keyboard into its editor.
    void reveal(const QString &file, qint64 line, bool focus = false);

    // ---- data tabs ----
    // Selects and reloads the tab of exactly that expression (its title
    // stays), or opens a new one titled `title`.
    void openData(const QString &expr, const QString &title);
    // Every data tab reloads, keeping its cells until fresh ones come; then
    // the open scripts are checked against their files.
    void refreshDataViews();
    // R ended: no data tab shows the old session's rows as current; each
    // says that it waits for R.
    void dataSessionEnded();
    // A new R is ready: every data tab loads from it.
    void dataSessionStarted();

    // ---- saving ----
    // Save, or Save As with `as`: asks for a file when there is none.
    // Application-modal; returns at once, and `done` gets true only when the
    // file was written: once, unless the store is gone first.
    void save(EditorDocument &document, bool as, std::function<void(bool saved)> done = {});
    void saveAll();
    // Asks about those of `documents` that need saving and acts on the
    // answer; `done` gets true when the caller may go on and drop them.
    void reviewUnsaved(const QList<std::shared_ptr<EditorDocument>> &documents, std::function<void(bool)> done);
    // The one writer of files the user edits: atomic, through symbolic
    // links, keeping the file's permissions. Never writes in place, so a
    // failure leaves the old file whole; its error is the cause in words
    // (AtomicFile).
    static Result<void> write(const QByteArray &data, const QString &path);

    // ---- changes on disk ----
    // Compares every open file with its script's stamp: a clean script
    // follows its file, an edited one is marked changed, a vanished file
    // marks it deleted and keeps the text.
    void checkDisk();
    // Drops the edits and reads the file again; false, telling the user,
    // when it cannot.
    bool reload(EditorDocument &document);
    // Revert to Saved, after asking.
    void revert(const std::shared_ptr<EditorDocument> &document);
    // Keeps the edits and takes the file as it is now as the baseline.
    void keepMine(EditorDocument &document);
    // After a file or folder was renamed or moved within the application.
    void fileMoved(const QUrl &from, const QUrl &to);
    // The file or folder went to the Trash from within the application: in
    // every window, its scripts no longer ask to be saved again unedited,
    // and show it gone.
    void fileTrashed(const QUrl &url);
    // Who wrote the script's file as it is now, when that was a save in
    // another Vesk window: "Vesk’s window on “p2”", or "another Vesk
    // window" without a project or once that window has gone.
    std::optional<QString> otherWindowSave(const EditorDocument &document) const;
    // Renames or moves a file or folder by `move`, the session file naming
    // the scripts' new places before the move (with their old ones, which a
    // restore takes while the move has not happened) and after it.
    Result<void> moveFile(const QUrl &from, const QUrl &to, const std::function<Result<void>()> &move);

    // ---- the document session and autosave ----
    // Takes the session key of the workspace's project: when no other
    // window and no other Vesk process holds it, claims it, restores the
    // project's tabs (with those that windows apart on it left) and writes
    // the session file back; otherwise (held elsewhere, or its lock cannot
    // be taken) takes a key of its own for this window, restores only what
    // windows apart left and autosaves under it. Leaves the previous key's
    // session first.
    void beginSession();
    // Writes the autosaves and the session file and gives the key up; the
    // open scripts stay, and so do the autosave copies of unsaved ones.
    void endSession();
    // Writes the autosave copies of the scripts that need saving, removes
    // those of saved ones, and writes the session file, now.
    void flushAutosave();
    // A flush two seconds after the last request.
    void scheduleAutosave();
    // The open scripts as a session file describes them.
    SessionState sessionState() const;
    // Projects of `candidates` (project folders; an empty URL stands for a
    // window without a project) whose last session kept unsaved text that
    // no open window has restored: autosave copies still on disk.
    static QList<QUrl> projectsWithKeptWork(const QList<QUrl> &candidates);
    // The projects with kept work that the first window of a launch names,
    // until the user opens or dismisses them.
    const QList<QUrl> &keptElsewhere() const { return m_keptElsewhere; }
    void setKeptElsewhere(const QList<QUrl> &projects);
    // Unsaved scripts put away when the window switched to another project:
    // that project and their titles, until the user opens or dismisses it.
    struct SetAside {
        QUrl project;
        QStringList titles;
        friend bool operator==(const SetAside &, const SetAside &) = default;
    };
    const std::optional<SetAside> &setAside() const { return m_setAside; }
    void setSetAside(const std::optional<SetAside> &setAside);
    // Before the window's scripts are put away: `done` gets true when every
    // unsaved one has its autosave copy written (flushed now), so nothing
    // of it is lost; otherwise it asks about those without one as closing
    // does, and `done` gets its answer.
    void reviewBeforePuttingAway(std::function<void(bool)> done);
    // The other Vesk process that holds this window's project, when it
    // does: this window then neither restores the project's tabs nor
    // writes its files, and backs its own work up apart.
    const std::optional<SessionLock::Holder> &heldElsewhere() const { return m_heldElsewhere; }
    // The project's lock could not be taken: its file and the cause in
    // words. Another process may hold the project unseen, so the window
    // acts as with heldElsewhere().
    struct LockRefusal {
        QString file;
        QString cause;
        friend bool operator==(const LockRefusal &, const LockRefusal &) = default;
    };
    const std::optional<LockRefusal> &lockRefused() const { return m_lockRefused; }
    // The process that held the project has quit since (its lock went
    // stale), or its lock can be had now, looked at every heldCheckMs: the
    // window may take over.
    bool mayTakeOver() const { return m_mayTakeOver; }
    // The offer came once the refused lock could be had, not after a
    // holder quit.
    bool offerFollowsRefusal() const { return m_offerFollowsRefusal; }
    // Makes the project's files this window's: its own drafts' backups
    // join the project's session, and the tabs and backups the other
    // process left come back here. Nothing when another process or window
    // took the project first (the bar then names it).
    void takeOver();
    // The offer is declined: the window goes on backing its work up apart.
    void declineTakeOver();
    // For tests: the debounce of scheduleAutosave().
    void setAutosaveDelayMs(int milliseconds) { m_autosaveTimer.setInterval(milliseconds); }

    // The name in typographic double quotes, as alerts name documents:
    // `name` as stored, shown by PathText::displayName.
    static QString quoted(const QString &name);
    // A text already shown so (a document's title) in the same quotes; it
    // is not shown again, which would write out the mark it may lead with.
    static QString quotedShown(const QString &shown);

signals:
    void itemsChanged();
    void selectedIDChanged();
    void showsGoToLineChanged();
    // Each time an autosave is asked for.
    void autosaveScheduled();
    void keptElsewhereChanged();
    void heldElsewhereChanged();
    void setAsideChanged();

private:
    // Takes the R events the store owns through the host's route.
    void routeEvents();

    struct FileRead {
        enum class Outcome : quint8 { read, failed, tooLarge };
        Outcome outcome = Outcome::failed;
        QByteArray bytes;
        QString error;
    };
    // The file's bytes, at most openLimit of them.
    static FileRead readFile(const QString &path);
    // "Vesk opens text files up to 50 MB."
    static QString tooLargeText();

    void openInEditor(const QString &path, bool isKnownText);
    // By value: callers may pass an element of the list it changes.
    void remove(OpenItem item);
    // Flashes the 1-based line when the script's editor is on screen.
    void revealLine(EditorDocument &document, qint64 line, bool focus);
    void appendItem(const OpenItem &item);
    // The folders of the open files are watched: a file saved, replaced or
    // deleted there is checked at once.
    void watchFolders();
    // The script's edits reach the store from here on.
    void follow(EditorDocument &document);
    void edited(EditorDocument &document);
    void confirmOverwrite(const EditorDocument &document, const QString &target, std::function<void(bool)> answer);
    // The files a run of saves could not write, told together at its end;
    // a save outside a run tells its own.
    struct SaveFailure {
        QString name;
        Error error;
        bool existed = false;
    };
    using SaveFailures = std::shared_ptr<QList<SaveFailure>>;
    // The question to tell them with.
    static WorkspaceAlert saveFailureAlert(const QList<SaveFailure> &failures);
    void saveDocument(EditorDocument &document, bool as, SaveFailures failures, std::function<void(bool)> done);
    // Encodes the script for `target`, asking when its encoding cannot hold
    // its text, and writes it.
    void writeScript(EditorDocument &document, const QString &target, SaveFailures failures,
                     std::function<void(bool)> done);
    // `written`: the text with the file's own mixed line breaks, as written.
    void finishSave(EditorDocument &document, const QString &target, const QByteArray &data,
                    TextFileEncoding encoding, const std::optional<QString> &written, SaveFailures failures,
                    std::function<void(bool)> done);
    // Saves the scripts one after another, selecting each untitled one. A
    // file that cannot be written does not stop the others; a panel or a
    // question answered with Cancel does. Every file that was not written
    // is named in one alert at the end, and `done` gets true only when all
    // were saved.
    void saveInTurn(QList<std::shared_ptr<EditorDocument>> documents, std::function<void(bool)> done);
    void saveNextInTurn(QList<std::shared_ptr<EditorDocument>> documents, SaveFailures failures,
                        std::function<void(bool)> done);
    void tellSaveFailures(const SaveFailures &failures, std::function<void(bool)> done);
    std::optional<QString> projectFolder() const;
    // Problems reach the user without waiting for them.
    void showProblem(const QString &message, const QString &informativeText);
    void ask(const WorkspaceAlert &alert, std::function<void(int)> answer);
    void beep();
    void addRecentFile(const QString &path);
    // Lets R forget what it keeps for a closed data tab, while R runs.
    void releaseDataView(const DataDocument &document);

    void restore(const SessionState &state);
    // Gives a session key up in this process and for the others.
    static void releaseKey(const QString &key);
    void setHeldElsewhere(const std::optional<SessionLock::Holder> &holder);
    void setLockRefused(const std::optional<LockRefusal> &refused);
    // The check of the holder runs while the project is held elsewhere or
    // its lock refused.
    void followHolder();
    void setMayTakeOver(bool may);
    // Whether the process that holds the project is still there.
    void checkHolder();
    // The tabs of the sessions that windows apart on the project left,
    // their keys taken in.
    void restoreWindowSessions(const QString &projectKey);
    // The keys taken in, once this window's session file names their work:
    // their files go and their locks are given up.
    void retireTakenKeys();
    // The window leaves its session before that: their locks are given up
    // and their files stay.
    void releaseTakenKeys();
    // The session file of the key held; a further window's lists only its
    // autosaved tabs, and goes when there are none.
    Result<void> writeSessionFile();
    // Tells the user of an autosave that failed, once for each cause in a
    // row of failures; a flush that wrote everything ends the row.
    void autosaveWritten(const Result<void> &result);
    // What one tab of a session file brings back; null when it is dropped.
    // `liveAutosaves` are the autosave files that open scripts of any
    // window own.
    std::shared_ptr<EditorDocument> restoredDocument(const SessionState::Tab &tab, const QSet<QString> &liveAutosaves);
    // The autosave copy, read, for a tab; none when it may not be used.
    static std::optional<QString> autosaveText(const std::optional<QString> &name, const QSet<QString> &liveAutosaves);
    // Every open store of the process, so a restore leaves alone the
    // autosave files that other windows own.
    static QList<DocumentStore *> &liveStores();
    // The last save of each file (by standardized path) and which window
    // made it, so a question about a change on disk can name that window.
    struct WindowSave {
        QPointer<DocumentStore> store;
        std::optional<FileStamp> stamp;
    };
    static QHash<QString, WindowSave> &savesByWindow();
    // The agent conversations follow the document session; their hub calls
    // go here.
    void agentsBeginSession(const QString &key, bool claimed);
    void agentsEndSession();
    void agentsClaimSession();

    Preferences &m_preferences;
    DocumentPlatform m_platform;
    DocumentHost m_host;
    QList<OpenItem> m_items;
    std::optional<QUuid> m_selectedID;
    bool m_showsGoToLine = false;
    int m_untitledCounter = 0;
    std::optional<QString> m_sessionKey;
    bool m_restoringSession = false;
    // The standardized paths of a move under way (from, to).
    std::optional<std::pair<QString, QString>> m_pendingMove;
    QTimer m_autosaveTimer;
    QTimer m_heldCheck;
    bool m_mayTakeOver = false;
    bool m_offerFollowsRefusal = false;
    FailureNotice m_autosaveNotice;
    // Made with the first file.
    std::unique_ptr<FolderWatcher> m_folders;
    QSet<QString> m_watchedFolders;
    QList<QUrl> m_keptElsewhere;
    std::optional<SessionLock::Holder> m_heldElsewhere;
    std::optional<LockRefusal> m_lockRefused;
    // Keys of windows apart whose work this window took in.
    QStringList m_retiring;
    // The project folder of the session key held.
    std::optional<QString> m_sessionFolder;
    std::optional<SetAside> m_setAside;
};

} // namespace vesk
