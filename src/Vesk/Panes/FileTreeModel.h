#pragma once

#include "Panes/FileItem.h"
#include "Panes/FileRow.h"
#include "Panes/FolderWatcher.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <unordered_map>
#include <memory>
#include <optional>

class QTimer;

namespace vesk {

class DirectoryWatcher;

// The project folder as a live tree, listed lazily one folder at a time:
// the cached listings, the open folders, the selected item and the one
// being renamed, turned into the flat rows of the file navigator. Folders
// are read on the thread pool and the results applied here; every visible
// folder is watched, and a change reloads it after a quarter second of
// quiet. Folder keys and item paths are standardized absolute paths, links
// not resolved. Main thread only.
class FileTreeModel : public QObject {
    Q_OBJECT
public:
    // Left out of every listing, files and folders alike.
    static const QSet<QString> &skipped();
    static constexpr int reloadDelayMs = 250;

    explicit FileTreeModel(QObject *parent = nullptr);
    ~FileTreeModel() override;

    // The standardized absolute path: no "." or ".." components, no
    // trailing slash.
    static QString folderKey(const QString &path);
    // One folder's entries, dot names and skipped names left out, folders
    // first and then in the file browser's order; empty when the folder
    // cannot be read. What the background read does.
    static QList<FileItem> list(const QString &folder);
    // The filter with spaces and tabs trimmed from both ends.
    static QString trimmedFilter(const QString &filter);

    const std::optional<QString> &root() const { return m_root; }
    const QHash<QString, QList<FileItem>> &listings() const { return m_listings; }
    const QSet<QString> &expanded() const { return m_expanded; }
    bool isExpanded(const QString &folder) const { return m_expanded.contains(folderKey(folder)); }
    // A free path: nothing requires it to be listed.
    const std::optional<QString> &selection() const { return m_selection; }
    void setSelection(const std::optional<QString> &path);
    const std::optional<QString> &renaming() const { return m_renaming; }
    void setRenaming(const std::optional<QString> &path);
    // A new file to open once its inline rename ends; not observed.
    const std::optional<QString> &openAfterRename() const { return m_openAfterRename; }
    void setOpenAfterRename(const std::optional<QString> &path) { m_openAfterRename = path; }

    // Switches the tree to the folder and lists it; nothing when its key is
    // the root already.
    void setRoot(const QString &folder);
    // (Re)reads one folder; a newer reload of the same folder supersedes
    // one still running.
    void reload(const QString &folder);
    // Reloads the root and every open folder.
    void refresh();
    // Opens (and reloads) or closes a folder; its listing stays cached.
    void setExpanded(const QString &folder, bool open);
    // Opens the folder and every closed folder between the root and it, so
    // that its entries show as rows; a folder outside the root only opens.
    void expandPath(const QString &folder);
    void collapseAll();
    bool isRoot(const QString &path) const;
    // Until the root's first listing has arrived, or without a root.
    bool isLoadingRoot() const;
    // The listed entry for the path, when its parent folder is listed.
    std::optional<FileItem> item(const QString &path) const;
    // Where a new file or folder goes: the selected folder, the selected
    // file's folder, else the root.
    std::optional<QString> targetFolder() const;
    // The rows to show: the open tree, or, with a filter, every match and
    // the folders on the way to it, shown open.
    QList<FileRow> rows(const QString &filter) const;
    // The rows of the open tree below `folder`, whose entries are at
    // `depth`.
    QList<FileRow> treeRows(const QString &folder, int depth) const;
    // An item got a new path on disk: expansion and selection follow it, its
    // old listings go, and both parent folders are read again.
    void itemMoved(const QString &from, const QString &to);

    // What a filter searches beyond the folders opened so far: the tree as
    // it is on disk now. Every folder of the tree whose listing no watch
    // keeps current (never opened, opened and closed again, or read by an
    // earlier walk) is read again in the background, level by level,
    // bounded as the palette's walk is (the root's entries are at level 1,
    // and a folder at the palette's deepest level is not entered unless it
    // is listed; no more than `wholeTreeCap` entries in all). Reads go on a
    // few at a time; each lands in the listings as an opened folder's does,
    // unwatched, and changes the rows only when it differs.
    static constexpr qint64 wholeTreeCap = 200000;
    static constexpr int wholeTreeInFlight = 16;
    struct WholeTreeListing {
        bool running = false;
        // Entries seen by the walk, in listed folders and folders it read.
        qint64 entries = 0;
        // It stopped at the cap with folders unread.
        bool capped = false;
        // Folders below the deepest level were left unread.
        bool tooDeep = false;

        friend bool operator==(const WholeTreeListing &, const WholeTreeListing &) = default;
    };
    // Starts the walk when it is not running; a finished walk walks again,
    // taking the watched folders' listings as they are and reading the rest.
    void listWholeTree();
    const WholeTreeListing &wholeTreeListing() const { return m_wholeTree; }
    // The walk's cap: wholeTreeCap unless a test sets a smaller one.
    qint64 wholeTreeLimit() const { return m_wholeTreeLimit; }
    void setWholeTreeLimit(qint64 entries) { m_wholeTreeLimit = entries; }

    // The folders watched, sorted, once the update pending for this turn of
    // the event loop has run (it runs here if it has not).
    QStringList watchedFolders();
    // How many folder reads have been started.
    qint64 readsStarted() const { return m_readsStarted; }

signals:
    // A new root: everything was cleared.
    void rootChanged();
    // The stored listing of the folder changed or went.
    void listingChanged(const QString &folder);
    // The folder was opened or closed; the root for every folder at once.
    void expansionChanged(const QString &folder);
    void selectionChanged();
    void renamingChanged();
    // A read of the folder has been applied, changed or not.
    void readFinished(const QString &folder);
    // The walk started, ended or was cut short.
    void wholeTreeListingChanged();

private:
    struct WatchKeyHash {
        size_t operator()(const QString &key) const noexcept { return qHash(key); }
    };
    struct Arrival {
        QString folder;
        quint64 generation;
        QList<FileItem> listing;
    };
    static constexpr int applySliceMs = 8;

    void arrived(const QString &folder, quint64 generation, QList<FileItem> listing);
    void drainArrived();
    void apply(const QString &folder, quint64 generation, QList<FileItem> listing);
    void prune(const QString &folder);
    // m_expanded and its index by parent change together; whether it did.
    bool addExpanded(const QString &folder);
    bool removeExpanded(const QString &folder);
    void replaceExpanded(QSet<QString> folders);
    // Changes to what is visible come in bursts (a folder opened with all
    // its children, many listings landing at once): the watches follow once
    // per turn of the event loop.
    void updateWatchers();
    // Runs the pending pass at the next turn.
    void scheduleWatchers();
    // A whole pass, or one that stops after a slice of time.
    void settleWatchers(bool whole = true);
    void scheduleReload(const QString &folder);
    void watchEnded(const QString &folder);
    void appendTree(const QString &folder, int depth, QList<FileRow> &out) const;
    // The whole-tree walk: reads what it may, and takes in a folder it found
    // listed or has read.
    void walkOn();
    void walkThrough(const QString &folder, int level);
    void walkRead(const QString &folder);
    // Listed, watched and with no read or change pending: as on disk.
    bool isCurrent(const QString &folder) const;
    void setWholeTreeListing(const WholeTreeListing &state);
    void appendMatches(const QString &folder, int depth, const QString &filter, QList<FileRow> &out) const;

    std::optional<QString> m_root;
    QHash<QString, QList<FileItem>> m_listings;
    QSet<QString> m_expanded;
    // The open folders by their parent folder: a read prunes only the open
    // folders directly inside what it read.
    QHash<QString, QSet<QString>> m_expandedByParent;
    std::optional<QString> m_selection;
    std::optional<QString> m_renaming;
    std::optional<QString> m_openAfterRename;
    // The read in flight per folder, by generation: a result whose
    // generation is not here any more was superseded or cancelled.
    QHash<QString, quint64> m_loads;
    quint64 m_generation = 0;
    QHash<QString, QTimer *> m_pendingReloads;
    // Declared before the watches, which it outlives.
    FolderWatcher m_fileSystem;
    std::unordered_map<QString, std::unique_ptr<DirectoryWatcher>, WatchKeyHash> m_watchers;
    bool m_warnedAboutWatches = false;
    // Visible folders whose watch the kernel ended: watched again once
    // there is a folder of the name, which its parent's next read tells.
    QSet<QString> m_lostWatches;
    bool m_watchersPending = false;
    // The tree changed since the visible folders were worked out.
    bool m_visibleStale = false;
    // Visible folders still to watch.
    QStringList m_toWatch;
    // Finished reads waiting to be applied, in the order they finished.
    std::deque<Arrival> m_arrived;
    bool m_drainScheduled = false;
    qint64 m_readsStarted = 0;
    WholeTreeListing m_wholeTree;
    qint64 m_wholeTreeLimit = wholeTreeCap;
    // Folders the walk is to take in, with the level of their entries, and
    // the ones it is reading.
    std::deque<std::pair<QString, int>> m_walkQueue;
    QHash<QString, int> m_walkReading;
};

} // namespace vesk
