/*
 * Keeps open scripts in step with the files they came from. checkDisk compares each script's
 * stored stamp with a fresh one, then follows the file silently or marks the script changed or
 * deleted, and watchFolders lets events in the scripts' folders trigger it. A marked script is
 * settled by reload, which takes the file's text, or by keepMine, which takes only its stamp.
 * Moves and trashing update the scripts' urls and marks, and moveFile also writes the session file
 * on both sides of the move. The record of saves is shared by the stores, so one window can tell
 * that another wrote a file.
 */
#include "Panes/DocumentStore.h"

#include "GuardedContinuation.h"
#include "PathText.h"
#include "Documents/TextFileCodec.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Panes/FolderWatcher.h"

#include <QTimer>

namespace vesk {

// Keyed by standardized path. finishSave records the saving store and the stamp it left, and
// otherWindowSave looks them up with a path standardized the same way; any other spelling would
// miss.
QHash<QString, DocumentStore::WindowSave> &DocumentStore::savesByWindow()
{
    static QHash<QString, WindowSave> saves;
    return saves;
}

// The stamp stored in the script is the baseline. Moving it forward accepts the version on disk,
// while leaving it makes the next pass report the same change again.
void DocumentStore::checkDisk()
{
    for (const std::shared_ptr<EditorDocument> &document : scripts()) {
        if (!document->url())
            continue;
        const QString path = document->path();
        const std::optional<FileStamp> now = FileStamp::read(path);
        switch (FileStamp::change(document->diskStamp(), now)) {
        case FileStamp::Change::unchanged:
            // A script without a stamp takes the one just read, so later passes have a baseline to
            // compare with.
            if (!document->diskStamp())
                document->setDiskStamp(now);
            // A file that went away and came back with the same stamp needs no question. Only the
            // deleted mark is cleared here; a changed mark is left as it is.
            if (document->diskState() == DiskState::deleted)
                document->setDiskState(DiskState::current);
            break;
        case FileStamp::Change::modified:
            // Text equal to the saved text means there are no edits to lose, so only then may the
            // file be followed without asking.
            if (document->text() != document->savedText()) {
                // The stamp stays, so the script stays changed until the
                // user decides.
                document->setDiskState(DiskState::changed);
            } else if (now->size && *now->size > openLimit) {
                // Too large to follow silently; Reload says why.
                document->setDiskState(DiskState::changed);
            } else {
                const FileRead read = readFile(path);
                const std::optional<DecodedText> decoded =
                    read.outcome == FileRead::Outcome::read ? TextFileCodec::decode(read.bytes) : std::nullopt;
                // The stamp passed on was taken before the read, so a write landing in between
                // shows up as a new change on the next pass. When the file can't be read or
                // decoded, the text stays and only the stamp moves, so the same version isn't
                // tried again each time.
                if (decoded)
                    document->load(*decoded, now);
                else if (read.outcome == FileRead::Outcome::tooLarge)
                    document->setDiskState(DiskState::changed);
                else
                    document->setDiskStamp(now);
            }
            break;
        // The old stamp is kept, so a file that comes back is compared with the version the script
        // last knew.
        case FileStamp::Change::deleted: document->setDiskState(DiskState::deleted); break;
        }
    }
}

// Makes the watched folders match the folders of scripts that have a file. Scripts sharing a
// folder need one watch: /p/a.R and /p/b.R both give /p.
void DocumentStore::watchFolders()
{
    QSet<QString> wanted;
    for (const std::shared_ptr<EditorDocument> &document : scripts()) {
        if (document->url())
            wanted.insert(PathText::deletingLastComponent(PathText::standardized(document->path())));
    }
    // The watcher is made when the first folder is wanted and kept from then on, so the signals
    // are connected once.
    if (!m_folders) {
        if (wanted.isEmpty())
            return;
        m_folders = std::make_unique<FolderWatcher>();
        // A save (a file renamed into place), a deletion or a move there.
        connect(m_folders.get(), &FolderWatcher::directoryChanged, this, &DocumentStore::checkDisk);
        // The folder is forgotten first, so a later pass doesn't try to remove a watch that has
        // already ended. The check follows because the scripts' files may have gone with the
        // folder.
        connect(m_folders.get(), &FolderWatcher::watchEnded, this, [this](const QString &folder) {
            m_watchedFolders.remove(folder);
            checkDisk();
        });
    }
    for (const QString &folder : std::as_const(m_watchedFolders)) {
        if (!wanted.contains(folder))
            m_folders->removePath(folder);
    }
    // The set is rebuilt from what addPath accepts, so it lists the folders under watch and not
    // merely those wanted.
    m_watchedFolders.clear();
    // A folder that cannot be watched is checked at the other times.
    for (const QString &folder : std::as_const(wanted)) {
        if (m_folders->addPath(folder))
            m_watchedFolders.insert(folder);
    }
}

// Returns true only when the file's text was loaded. A read or decode failure is shown to the user
// and leaves text, stamp and autosave copy alone.
bool DocumentStore::reload(EditorDocument &document)
{
    if (!document.url())
        return false;
    const QString path = document.path();
    const FileRead read = readFile(path);
    if (read.outcome == FileRead::Outcome::failed) {
        showProblem(quotedShown(document.title()) + QStringLiteral(" can\u2019t be read."), read.error);
        return false;
    }
    if (read.outcome == FileRead::Outcome::tooLarge) {
        showProblem(quotedShown(document.title()) + QStringLiteral(" is too large to edit."), tooLargeText());
        return false;
    }
    const std::optional<DecodedText> decoded = TextFileCodec::decode(read.bytes);
    if (!decoded) {
        showProblem(quotedShown(document.title()) + QStringLiteral(" can\u2019t be opened as text."),
                    QStringLiteral("The file now contains binary data."));
        return false;
    }
    // Through the editor as one step, so Undo brings the edits back.
    EditorSession *session = document.controller().session();
    // Equal text is skipped, so Undo gets no step that changes nothing. The flush comes before
    // load, so the replacement isn't still pending when the document takes the new text and stamp.
    if (session && session->text() != decoded->text) {
        session->replace({{TextRange{0, qint64(session->text().size())}, decoded->text}}, QStringLiteral("Reload"));
        session->flushPendingChanges();
    }
    document.load(*decoded, FileStamp::read(path));
    document.dropAutosave();
    return true;
}

void DocumentStore::revert(const std::shared_ptr<EditorDocument> &document)
{
    // A script without edits can still be reverted when its file is marked changed or deleted; the
    // beep is for scripts with no file or nothing to go back to.
    if (!document->url()
        || (document->text() == document->savedText() && document->diskState() == DiskState::current)) {
        beep();
        return;
    }
    // The question waits for the next turn of the event loop. The lambdas hold the shared pointer,
    // so the script outlives both that wait and the alert.
    QTimer::singleShot(0, this, guarded(this, [this, document] {
        const WorkspaceAlert alert{QStringLiteral("Do you want to revert ") + quotedShown(document->title())
                                       + QStringLiteral(" to the saved version?"),
                                   QStringLiteral("Your current changes will be lost."),
                                   {QStringLiteral("Revert"), QStringLiteral("Cancel")}};
        ask(alert, guarded(this, [this, document](int answer) {
            if (answer == 0)
                reload(*document);
        }));
    }));
}

// Leaves the text alone and accepts the version now on disk as the baseline, so neither checkDisk
// nor confirmOverwrite raises that version again.
void DocumentStore::keepMine(EditorDocument &document)
{
    if (!document.url())
        return;
    document.setDiskStamp(FileStamp::read(document.path()));
    document.setDiskState(DiskState::current);
}

void DocumentStore::fileMoved(const QUrl &from, const QUrl &to)
{
    const QString oldPath = PathText::standardized(from.toLocalFile());
    const QString newPath = PathText::standardized(to.toLocalFile());
    for (const std::shared_ptr<EditorDocument> &document : scripts()) {
        if (!document->url())
            continue;
        // Scripts for which no new path comes back are not affected by the move and keep their
        // url.
        if (const std::optional<QString> path = PathText::moved(PathText::standardized(document->path()), oldPath, newPath))
            document->setUrl(QUrl::fromLocalFile(*path));
    }
    scheduleAutosave();
}

// Goes through the live stores, not just this one, because other windows may have scripts there
// too. The trashed mark is set before checkDisk finds the file gone.
void DocumentStore::fileTrashed(const QUrl &url)
{
    const QString trashed = PathText::standardized(url.toLocalFile());
    for (DocumentStore *store : liveStores()) {
        for (const std::shared_ptr<EditorDocument> &document : store->scripts()) {
            // With the same path as source and target, this serves only as a test of whether the
            // script lies there; the path it returns is not used.
            if (document->url() && PathText::moved(PathText::standardized(document->path()), trashed, trashed))
                document->setTrashed(true);
        }
        store->checkDisk();
    }
}

std::optional<QString> DocumentStore::otherWindowSave(const EditorDocument &document) const
{
    if (!document.url())
        return std::nullopt;
    const auto found = savesByWindow().constFind(PathText::standardized(document.path()));
    // The other window is named only while the file still bears the stamp of its save. Once
    // something else has written the file, that save no longer explains the change.
    if (found == savesByWindow().cend() || found->store == this || found->stamp != FileStamp::read(document.path()))
        return std::nullopt;
    const std::optional<QString> project = found->store ? found->store->projectFolder() : std::nullopt;
    if (!project)
        return QStringLiteral("another Vesk window");
    return QStringLiteral("Vesk\u2019s window on ") + quoted(PathText::lastComponent(*project));
}

// Returns the result of the move itself. A session file that can't be written is reported through
// autosaveWritten and doesn't stop the move.
Result<void> DocumentStore::moveFile(const QUrl &from, const QUrl &to, const std::function<Result<void>()> &move)
{
    // The session names the new place, with the old one to fall back on,
    // before the disk changes, and the new place alone once it has: a kill
    // at any moment leaves tabs that find their files.
    m_pendingMove = std::pair(PathText::standardized(from.toLocalFile()), PathText::standardized(to.toLocalFile()));
    if (!m_restoringSession) {
        if (const Result<void> written = writeSessionFile(); !written)
            autosaveWritten(written);
    }
    const Result<void> moved = move();
    // Cleared after a failed move too, so the second session write then names the old place alone.
    // After a successful one, fileMoved updates the urls before that write.
    m_pendingMove.reset();
    if (moved)
        fileMoved(from, to);
    if (!m_restoringSession) {
        if (const Result<void> written = writeSessionFile(); !written)
            autosaveWritten(written);
    }
    return moved;
}

} // namespace vesk
