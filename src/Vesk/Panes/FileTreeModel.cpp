/*
 * Keeps an in-memory copy of a project's folder tree and turns it into rows for display, either as
 * opened by the user or narrowed by a filter. Reads run on pool threads, come back through a queue
 * and are applied in time slices; a result counts only while its generation number is the latest
 * for its folder. An applied listing closes vanished folders, brings the watches up to date and
 * feeds the walk that lists the whole tree. Changes reported by the watches lead to delayed
 * rereads, which take the same path. Paths are compared as plain strings, so they go through
 * folderKey first.
 */
#include "Panes/FileTreeModel.h"

#include "Documents/FileBrowserOrder.h"
#include "GuardedContinuation.h"
#include "PathText.h"
#include "Search/PaletteFiles.h"
#include "Panes/DirectoryWatcher.h"

#include <QCollatorSortKey>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace vesk {

namespace {

// Below this many entries, comparing names directly is cheaper than
// building sort keys.
constexpr size_t sortKeyThreshold = 48;

// An entry during one read, holding the bare name because sorting compares names; the full path is
// put together afterwards. For a link, isDirectory describes what it leads to.
struct Entry {
    QString name;
    bool isDirectory;
};

// Puts folders before files and orders each group with the collator. The folders-first order is
// relied on elsewhere: prune, walkThrough and settleWatchers stop at the first file they meet in a
// listing.
void sortEntries(std::vector<Entry> &entries)
{
    // Each reading thread keeps its own, collators not being thread-safe,
    // made again when the default locale changed.
    thread_local QString madeFor;
    thread_local QCollator collator = FileBrowserOrder::collator();
    // madeFor starts empty, so the first call on a thread makes the collator here as well. After
    // that, it is made again when the default locale's name differs from the one remembered.
    if (const QString locale = QLocale().name(); locale != madeFor) {
        collator = FileBrowserOrder::collator();
        madeFor = locale;
    }
    const auto folderFirst = [](const Entry &a, const Entry &b) { return a.isDirectory && !b.isDirectory; };
    if (entries.size() < sortKeyThreshold) {
        std::stable_sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
            if (a.isDirectory != b.isDirectory)
                return folderFirst(a, b);
            return collator.compare(a.name, b.name) < 0;
        });
        return;
    }
    // Keys are made once per entry and stay at the entry's original position. Sorting indexes
    // instead of entries keeps keys[i] matched to entries[i] during the sort; the entries are
    // moved into place once, at the end.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(entries.size());
    for (const Entry &entry : entries)
        keys.push_back(collator.sortKey(entry.name));
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (entries[a].isDirectory != entries[b].isDirectory)
            return folderFirst(entries[a], entries[b]);
        return keys[a].compare(keys[b]) < 0;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    // order is a permutation, so each entry is moved from exactly once.
    for (size_t index : order)
        sorted.push_back(std::move(entries[index]));
    entries = std::move(sorted);
}

// The separator test keeps siblings with a common prefix apart: "/p/ab" starts with "/p/a", but
// its character at index 4 is "b", so it is not inside. A folder is not inside itself.
bool isInside(const QString &path, const QString &folder)
{
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == u'/';
}

// Directly inside: no further separator after the folder's own.
bool isChild(const QString &path, const QString &folder)
{
    return isInside(path, folder) && path.indexOf(u'/', folder.size() + 1) < 0;
}

QString parentOf(const QString &path)
{
    return PathText::deletingLastComponent(path);
}

// The result is a view into path and must not outlive it. Without a separator, lastIndexOf gives
// -1 and the view starts at 0, covering the whole string.
QStringView nameOf(const QString &path)
{
    return QStringView(path).mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

// Names left out of listings at any level, matched exactly and with case, for files as well as
// folders. Because list drops them, neither the rows nor the whole-tree walk ever reaches what
// lies beneath them.
const QSet<QString> &FileTreeModel::skipped()
{
    static const QSet<QString> names{QStringLiteral("node_modules"), QStringLiteral(".git"),
                                     QStringLiteral(".Rproj.user"), QStringLiteral("renv")};
    return names;
}

FileTreeModel::FileTreeModel(QObject *parent) : QObject(parent)
{
    connect(&m_fileSystem, &FolderWatcher::directoryChanged, this, &FileTreeModel::scheduleReload);
    connect(&m_fileSystem, &FolderWatcher::watchEnded, this, &FileTreeModel::watchEnded);
    // The model listens to its own signal so that the walk moves on after an ordinary reread too,
    // not just after reads it asked for.
    connect(this, &FileTreeModel::readFinished, this, &FileTreeModel::walkRead);
}

FileTreeModel::~FileTreeModel()
{
    // The watches go before the watcher they are registered in.
    m_watchers.clear();
}

// Gives the one spelling used as key in the maps and sets: "/p/a/../b/" becomes "/p/b". Links are
// not resolved, so a folder reached through a link keeps its own key. An empty path stays empty;
// made absolute, it would turn into the current folder.
QString FileTreeModel::folderKey(const QString &path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

// Strips spaces and tabs at both ends and leaves inner ones alone. For a filter of three spaces,
// start reaches 3, the second loop does not run and the result is empty, which rows treats as no
// filter.
QString FileTreeModel::trimmedFilter(const QString &filter)
{
    qsizetype start = 0;
    qsizetype end = filter.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(filter.at(start)))
        ++start;
    while (end > start && blank(filter.at(end - 1)))
        --end;
    return filter.mid(start, end - start);
}

// Runs on a pool thread, so it must not touch the model's state. A folder that cannot be opened
// gives an empty list, the same as an empty folder; apply then stores it, and prune closes the
// open folders that were directly inside.
QList<FileItem> FileTreeModel::list(const QString &folder)
{
    QList<FileItem> items;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return items;
    std::vector<Entry> entries;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        // Drops hidden entries along with "." and "..", which would otherwise send the whole-tree
        // walk round in circles.
        if (name[0] == '.')
            continue;
        QString fileName = QFile::decodeName(name);
        if (skipped().contains(fileName))
            continue;
        bool isDirectory = entry->d_type == DT_DIR;
        // Only links and file systems that give no type cost a stat; a
        // link whose target is gone is left out.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info;
            // With flags of 0 the call follows links, so a link to a folder is listed as a folder
            // and can be opened like one. The name is resolved against the open directory rather
            // than the process's current folder.
            if (::fstatat(::dirfd(dir), name, &info, 0) != 0)
                continue;
            isDirectory = S_ISDIR(info.st_mode);
        }
        entries.push_back({std::move(fileName), isDirectory});
    }
    ::closedir(dir);
    sortEntries(entries);
    // For the file system's root the separator is already there; adding another would give
    // "//etc", which matches no key.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    items.reserve(qsizetype(entries.size()));
    for (const Entry &entry : entries)
        items.append(FileItem{prefix + entry.name, entry.isDirectory});
    return items;
}

// Stores the path without checking it against the listings, so it may name an entry not yet read
// or already gone; targetFolder allows for that.
void FileTreeModel::setSelection(const std::optional<QString> &path)
{
    if (m_selection == path)
        return;
    m_selection = path;
    emit selectionChanged();
}

void FileTreeModel::setRenaming(const std::optional<QString> &path)
{
    if (m_renaming == path)
        return;
    m_renaming = path;
    emit renamingChanged();
}

// Resets everything that belongs to the old tree before rootChanged goes out, so that a slot finds
// the new root with no listings, open folders, selection or walk left from before.
void FileTreeModel::setRoot(const QString &folder)
{
    const QString key = folderKey(folder);
    if (m_root == key)
        return;
    m_root = key;
    // Reads of the old tree may still be running. With their entries gone from m_loads, apply
    // drops their results when they land.
    m_loads.clear();
    for (QTimer *timer : std::as_const(m_pendingReloads))
        delete timer;
    m_pendingReloads.clear();
    m_listings.clear();
    // Sends no expansionChanged for the folders closed here; rootChanged stands for all of it.
    replaceExpanded({});
    m_walkQueue.clear();
    m_walkReading.clear();
    setWholeTreeListing({});
    setSelection(std::nullopt);
    setRenaming(std::nullopt);
    emit rootChanged();
    reload(key);
    // The old tree's watches go now, before any of its events can come in.
    m_visibleStale = true;
    // Called directly instead of through updateWatchers, which would leave the work to a later
    // turn.
    settleWatchers();
}

// Starts a read and returns at once. Calling it again while the folder is being read is fine: the
// later number replaces the earlier one in m_loads, so the older result is dropped even if it
// lands last.
void FileTreeModel::reload(const QString &folder)
{
    const QString key = folderKey(folder);
    // One counter serves all folders and is not reset with the root, so a number from before a
    // change of root cannot match a later read of the same path.
    const quint64 generation = ++m_generation;
    m_loads.insert(key, generation);
    ++m_readsStarted;
    // A read cannot be stopped; its result is dropped when superseded, and
    // when the model has gone.
    const auto arrive = guarded(
        this, [this, key, generation](QList<FileItem> listing) { arrived(key, generation, std::move(listing)); });
    // The task captures no pointer to the model for its own use: list needs none, and the result
    // is posted to the application object, which runs it on the main thread. There arrive checks
    // whether the model still exists.
    QThreadPool::globalInstance()->start([arrive, key] {
        QList<FileItem> listing = list(key);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [arrive, listing = std::move(listing)]() mutable { arrive(std::move(listing)); }, Qt::QueuedConnection);
    });
}

void FileTreeModel::arrived(const QString &folder, quint64 generation, QList<FileItem> listing)
{
    m_arrived.push_back(Arrival{folder, generation, std::move(listing)});
    // Listings that land while a drain is due just join the queue, so a burst of reads costs one
    // scheduled call.
    if (std::exchange(m_drainScheduled, true))
        return;
    QMetaObject::invokeMethod(this, &FileTreeModel::drainArrived, Qt::QueuedConnection);
}

void FileTreeModel::drainArrived()
{
    m_drainScheduled = false;
    // Opening a large tree lands thousands of listings at once: applying
    // them a slice a turn keeps the window answering in between.
    QElapsedTimer spent;
    spent.start();
    while (!m_arrived.empty()) {
        Arrival next = std::move(m_arrived.front());
        m_arrived.pop_front();
        apply(next.folder, next.generation, std::move(next.listing));
        // The time is checked after applying, so every turn takes in at least one listing, however
        // slow it is, and the queue keeps shrinking. The flag goes up again because the next drain
        // is already scheduled.
        if (!m_arrived.empty() && spent.elapsed() >= applySliceMs) {
            m_drainScheduled = true;
            QTimer::singleShot(0, this, &FileTreeModel::drainArrived);
            return;
        }
    }
}

// Takes in one read. Signals go out in a set order: listingChanged when the content differs, then
// what prune announces, then readFinished.
void FileTreeModel::apply(const QString &folder, quint64 generation, QList<FileItem> listing)
{
    const auto load = m_loads.constFind(folder);
    // If a folder was read as number 7 and again as number 9, m_loads holds 9: result 7 is dropped
    // here without readFinished, and a walk waiting for the folder goes on waiting until 9 lands.
    if (load == m_loads.cend() || *load != generation)
        return;
    // Must go before the signals, since isCurrent takes an entry in m_loads to mean that a read is
    // still on its way.
    m_loads.erase(load);
    if (!m_root)
        return;
    const auto stored = m_listings.constFind(folder);
    if (stored == m_listings.cend() || *stored != listing) {
        m_listings.insert(folder, std::move(listing));
        emit listingChanged(folder);
        prune(folder);
        updateWatchers();
    } else if (!m_lostWatches.isEmpty()) {
        // A folder removed and made again between two reads leaves its
        // parent's listing as it was, but needs a new watch.
        for (const QString &lost : std::as_const(m_lostWatches)) {
            // One call is enough for all lost watches. It merely queues the work, so m_lostWatches
            // is not changed while it is being looped over.
            if (lost == folder || isChild(lost, folder)) {
                updateWatchers();
                break;
            }
        }
    }
    // Sent for unchanged listings too; without it, a walk waiting for such a folder would never
    // finish.
    emit readFinished(folder);
}

void FileTreeModel::prune(const QString &folder)
{
    // Only the open folders directly inside the folder just read can have
    // gone with it; a folder further down is judged when its own parent is
    // read. Judging every open folder against every listing at each read
    // would also close a moved folder whose new parent's read is still on
    // its way, and would cost the square of the open folders.
    const auto listing = m_listings.constFind(folder);
    if (listing == m_listings.cend())
        return;
    QSet<QString> folders;
    for (const FileItem &item : *listing) {
        // Folders come first in every listing.
        if (!item.isDirectory)
            break;
        folders.insert(item.path);
    }
    // One level a pass: folders inside a stale one lose their parent's
    // listing here, so they are never stale themselves.
    QStringList stale;
    // The index by parent gives just the open folders directly inside, without a pass over all of
    // m_expanded.
    const auto inside = m_expandedByParent.constFind(folder);
    if (inside != m_expandedByParent.cend()) {
        for (const QString &open : *inside) {
            if (!folders.contains(open))
                stale.append(open);
        }
    }
    if (stale.isEmpty())
        return;
    // The stale folders were gathered first because removeExpanded edits the very set they were
    // found in. All are closed before the first signal, so a slot does not see some closed and
    // others still open.
    for (const QString &open : std::as_const(stale))
        removeExpanded(open);
    for (const QString &open : std::as_const(stale))
        emit expansionChanged(open);
    // The old listing is dropped so that a folder made later under the same name does not start
    // out with the old contents.
    for (const QString &open : std::as_const(stale)) {
        if (m_listings.remove(open))
            emit listingChanged(open);
    }
}

// Rereads open folders hidden beneath a closed one as well, since they show again once that parent
// is opened.
void FileTreeModel::refresh()
{
    if (!m_root)
        return;
    reload(*m_root);
    const QSet<QString> open = m_expanded;
    for (const QString &folder : open)
        reload(folder);
}

// m_expanded and m_expandedByParent hold the same folders and must change together, so edits go
// through this method, removeExpanded and replaceExpanded. The result tells the caller whether
// there is a change to announce.
bool FileTreeModel::addExpanded(const QString &folder)
{
    if (m_expanded.contains(folder))
        return false;
    m_expanded.insert(folder);
    m_expandedByParent[parentOf(folder)].insert(folder);
    return true;
}

bool FileTreeModel::removeExpanded(const QString &folder)
{
    if (!m_expanded.remove(folder))
        return false;
    const auto siblings = m_expandedByParent.find(parentOf(folder));
    if (siblings != m_expandedByParent.end()) {
        siblings->remove(folder);
        if (siblings->isEmpty())
            m_expandedByParent.erase(siblings);
    }
    return true;
}

void FileTreeModel::replaceExpanded(QSet<QString> folders)
{
    m_expanded = std::move(folders);
    m_expandedByParent.clear();
    for (const QString &folder : std::as_const(m_expanded))
        m_expandedByParent[parentOf(folder)].insert(folder);
}

// Opening rereads the folder even if it was open already. Closing leaves its listing and the open
// state of folders further down, so reopening brings back the earlier rows at once, corrected when
// the new read lands.
void FileTreeModel::setExpanded(const QString &folder, bool open)
{
    const QString key = folderKey(folder);
    if (open) {
        addExpanded(key);
        emit expansionChanged(key);
        reload(key);
    } else if (removeExpanded(key)) {
        emit expansionChanged(key);
    }
    updateWatchers();
}

void FileTreeModel::expandPath(const QString &folder)
{
    const QString key = folderKey(folder);
    QStringList path;
    if (m_root && isInside(key, *m_root)) {
        // Collects the folders from the target up to the root, outermost first. With root "/p" and
        // target "/p/a/b", the path becomes "/p/a", "/p/a/b"; the root itself is not added, as its
        // entries show without it being open.
        for (QString at = key; at != *m_root && isInside(at, *m_root); at = parentOf(at))
            path.prepend(at);
    } else if (!isRoot(key)) {
        path.append(key);
    }
    for (const QString &open : std::as_const(path)) {
        if (!addExpanded(open))
            continue;
        emit expansionChanged(open);
        reload(open);
    }
    updateWatchers();
}

void FileTreeModel::collapseAll()
{
    const bool changed = !m_expanded.isEmpty();
    replaceExpanded({});
    // A single signal for the root stands for every folder closed.
    if (changed && m_root)
        emit expansionChanged(*m_root);
    updateWatchers();
}

bool FileTreeModel::isRoot(const QString &path) const
{
    return m_root && folderKey(path) == *m_root;
}

// True until the root's first listing is stored, and also when no root is set. Later rereads do
// not make it true again, because the old listing stays until it is replaced.
bool FileTreeModel::isLoadingRoot() const
{
    return !m_root || !m_listings.contains(*m_root);
}

// Answers from the parent's last listing, not from the disk, so an entry whose parent has not been
// read gives none.
std::optional<FileItem> FileTreeModel::item(const QString &path) const
{
    const QString key = folderKey(path);
    const auto listing = m_listings.constFind(parentOf(key));
    if (listing == m_listings.cend() || key == parentOf(key))
        return std::nullopt;
    for (const FileItem &entry : *listing) {
        if (entry.path == key)
            return entry;
    }
    return std::nullopt;
}

// A selected folder is its own target, and a selected file "/p/a/x.R" gives "/p/a". A selection
// that is no longer listed falls back to the root.
std::optional<QString> FileTreeModel::targetFolder() const
{
    if (m_selection) {
        if (const std::optional<FileItem> selected = item(*m_selection))
            return selected->isDirectory ? selected->path : parentOf(selected->path);
    }
    return m_root;
}

// Without a filter, rows follow the open folders. With one, they cover every listing in memory
// below the root, open or not, so matches in unread folders appear only once those have been read,
// for instance by listWholeTree.
QList<FileRow> FileTreeModel::rows(const QString &filter) const
{
    QList<FileRow> out;
    if (!m_root)
        return out;
    const QString trimmed = trimmedFilter(filter);
    if (trimmed.isEmpty())
        appendTree(*m_root, 0, out);
    else
        appendMatches(*m_root, 0, trimmed, out);
    return out;
}

QList<FileRow> FileTreeModel::treeRows(const QString &folder, int depth) const
{
    QList<FileRow> out;
    appendTree(folder, depth, out);
    return out;
}

void FileTreeModel::appendTree(const QString &folder, int depth, QList<FileRow> &out) const
{
    const auto listing = m_listings.constFind(folder);
    if (listing == m_listings.cend())
        return;
    for (const FileItem &item : *listing) {
        // An open folder whose listing has not landed yet gets its row marked open, with no rows
        // beneath it.
        const bool open = item.isDirectory && m_expanded.contains(item.path);
        out.append(FileRow{item, depth, open});
        if (open)
            appendTree(item.path, depth + 1, out);
    }
}

void FileTreeModel::appendMatches(const QString &folder, int depth, const QString &filter,
                                  QList<FileRow> &out) const
{
    const auto listing = m_listings.constFind(folder);
    if (listing == m_listings.cend())
        return;
    for (const FileItem &item : *listing) {
        const bool matches = nameOf(item.path).contains(filter, Qt::CaseInsensitive);
        if (item.isDirectory) {
            // The folder's matches are appended first and its own row is then inserted before
            // them. For the filter "plot" and "R/plot.R", "plot.R" lands at index 0 with depth 1,
            // then "R" goes in at 0 and pushes it down. Folders with matches show as open whatever
            // m_expanded says; one that matches only by its own name shows closed.
            const qsizetype at = out.size();
            appendMatches(item.path, depth + 1, filter, out);
            if (out.size() > at)
                out.insert(at, FileRow{item, depth, true});
            else if (matches)
                out.append(FileRow{item, depth, false});
        } else if (matches) {
            out.append(FileRow{item, depth, false});
        }
    }
}

// Brings the model in line with a move already made on disk; it moves nothing itself. Open folders
// and the selection are carried over to the new paths, while listings are dropped and read again.
void FileTreeModel::itemMoved(const QString &from, const QString &to)
{
    const QString oldPath = folderKey(from);
    const QString newPath = folderKey(to);
    // For a move from "/p/a" to "/p/b", "/p/a/x" becomes "/p/b" plus "/x", while "/p/ab" stays as
    // it is.
    const auto mapped = [&](const QString &path) {
        if (path == oldPath)
            return newPath;
        if (isInside(path, oldPath))
            return newPath + path.mid(oldPath.size());
        return path;
    };
    QSet<QString> expanded;
    for (const QString &folder : std::as_const(m_expanded))
        expanded.insert(mapped(folder));
    const QSet<QString> before = m_expanded;
    // Done before the parents are reread: prune then finds the moved folder under its new path and
    // does not close it as missing from the old parent.
    replaceExpanded(expanded);
    for (const QString &folder : before) {
        if (!m_expanded.contains(folder))
            emit expansionChanged(folder);
    }
    for (const QString &folder : std::as_const(m_expanded)) {
        if (!before.contains(folder))
            emit expansionChanged(folder);
    }
    if (m_selection)
        setSelection(mapped(*m_selection));
    // The items inside these listings carry full old paths, so moving the keys alone would not do.
    // Looping over a copy of the keys allows removal on the way.
    const QStringList keys = m_listings.keys();
    for (const QString &key : keys) {
        if (key == oldPath || isInside(key, oldPath)) {
            m_listings.remove(key);
            emit listingChanged(key);
        }
    }
    reload(parentOf(oldPath));
    if (parentOf(newPath) != parentOf(oldPath))
        reload(parentOf(newPath));
    const QSet<QString> open = m_expanded;
    for (const QString &folder : open) {
        if (folder == newPath || isInside(folder, newPath))
            reload(folder);
    }
    updateWatchers();
}

void FileTreeModel::setWholeTreeListing(const WholeTreeListing &state)
{
    // The count alone changes with every folder taken in, unannounced.
    const bool changed = state.running != m_wholeTree.running || state.capped != m_wholeTree.capped ||
                         state.tooDeep != m_wholeTree.tooDeep;
    m_wholeTree = state;
    if (changed)
        emit wholeTreeListingChanged();
}

// Does nothing while a walk is running. A later call starts over from the root, rereading folders
// that are not watched.
void FileTreeModel::listWholeTree()
{
    if (!m_root || m_wholeTree.running)
        return;
    m_walkQueue.clear();
    m_walkReading.clear();
    m_walkQueue.emplace_back(*m_root, 0);
    // Has to come before walkOn, which does nothing unless the state says running.
    setWholeTreeListing({true, 0, false, false});
    walkOn();
}

// Goes through the tree level by level, taking folders from the front of the queue while
// walkThrough adds subfolders at the back. The number of folders waited for is held below
// wholeTreeInFlight before another is added. walkThrough can end the walk, so running is tested on
// each pass.
void FileTreeModel::walkOn()
{
    while (m_wholeTree.running && !m_walkQueue.empty() && m_walkReading.size() < wholeTreeInFlight) {
        auto [folder, level] = std::move(m_walkQueue.front());
        m_walkQueue.pop_front();
        if (isCurrent(folder)) {
            walkThrough(folder, level);
            continue;
        }
        // Read, or being read for an opened folder: taken in when it lands.
        m_walkReading.insert(folder, level);
        if (!m_loads.contains(folder))
            reload(folder);
    }
    if (m_wholeTree.running && m_walkQueue.empty() && m_walkReading.isEmpty()) {
        // A copy is changed because setWholeTreeListing compares the new state with the stored
        // one; editing m_wholeTree in place would hide the change and send no signal.
        WholeTreeListing done = m_wholeTree;
        done.running = false;
        setWholeTreeListing(done);
    }
}

// A pending reload counts against the listing as well: a change has been reported, but its read
// has not started.
bool FileTreeModel::isCurrent(const QString &folder) const
{
    // Only a watch keeps a listing up to date: a folder opened and closed
    // again, or one an earlier walk read, may have changed since.
    return m_listings.contains(folder) && !m_loads.contains(folder) && m_watchers.count(folder) != 0
           && !m_pendingReloads.contains(folder);
}

// Runs after each applied read; those the walk is not waiting for are ignored. The final walkOn
// fills the freed place, or ends the walk if this was the last folder.
void FileTreeModel::walkRead(const QString &folder)
{
    const auto reading = m_walkReading.constFind(folder);
    if (reading == m_walkReading.cend())
        return;
    const int level = *reading;
    m_walkReading.erase(reading);
    if (m_wholeTree.running)
        walkThrough(folder, level);
    walkOn();
}

void FileTreeModel::walkThrough(const QString &folder, int level)
{
    const QList<FileItem> listing = m_listings.value(folder);
    WholeTreeListing state = m_wholeTree;
    state.entries += listing.size();
    // Files and folders both count. Exactly the limit still passes; one more ends the walk.
    if (state.entries > m_wholeTreeLimit) {
        // Reads already on their way still land; nothing more is read.
        state.running = false;
        state.capped = true;
        m_walkQueue.clear();
        m_walkReading.clear();
        setWholeTreeListing(state);
        return;
    }
    // The root is level 0, so with a bound of 3 folders at levels 1 and 2 are queued, and one at
    // level 3 only if it already has a listing. This also stops a walk that follows a link back to
    // a folder above it.
    for (const FileItem &item : listing) {
        // Folders come first in every listing.
        if (!item.isDirectory)
            break;
        // A listed folder below the bound is searched by the filter all the
        // same, so it is read again too.
        if (level + 1 < PaletteFiles::deepestLevel || m_listings.contains(item.path))
            m_walkQueue.emplace_back(item.path, level + 1);
        else
            state.tooDeep = true;
    }
    setWholeTreeListing(state);
}

QStringList FileTreeModel::watchedFolders()
{
    if (m_watchersPending)
        settleWatchers();
    QStringList folders;
    for (const auto &[folder, watcher] : m_watchers)
        folders.append(folder);
    folders.sort();
    return folders;
}

void FileTreeModel::updateWatchers()
{
    m_visibleStale = true;
    scheduleWatchers();
}

// Any number of calls in one turn share one queued pass. If settleWatchers is called directly
// before that pass runs, the flag is down again and the pass does nothing.
void FileTreeModel::scheduleWatchers()
{
    if (std::exchange(m_watchersPending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_watchersPending)
                settleWatchers(false);
        },
        Qt::QueuedConnection);
}

// Matches the watches to the visible folders. Unless whole is set, it stops when its time slice is
// used up and leaves the remaining folders in m_toWatch for the next pass.
void FileTreeModel::settleWatchers(bool whole)
{
    m_watchersPending = false;
    if (!m_root) {
        m_watchers.clear();
        m_toWatch.clear();
        return;
    }
    // What is visible is worked out again only after the tree changed; a
    // pass that ran out of time goes on with the folders it left.
    if (std::exchange(m_visibleStale, false)) {
        // The root and every open folder reached through listed, open
        // parents.
        QSet<QString> visible{*m_root};
        // An open folder beneath a closed one is not reached from here, so it loses its watch
        // until its parent is opened again.
        QStringList walk{*m_root};
        while (!walk.isEmpty()) {
            const QString folder = walk.takeLast();
            const auto listing = m_listings.constFind(folder);
            if (listing == m_listings.cend())
                continue;
            for (const FileItem &item : *listing) {
                if (!item.isDirectory)
                    break;
                if (m_expanded.contains(item.path) && !visible.contains(item.path)) {
                    visible.insert(item.path);
                    walk.append(item.path);
                }
            }
        }
        for (auto it = m_watchers.begin(); it != m_watchers.end();) {
            if (visible.contains(it->first))
                ++it;
            else
                it = m_watchers.erase(it);
        }
        for (auto it = m_lostWatches.begin(); it != m_lostWatches.end();) {
            if (visible.contains(*it))
                ++it;
            else
                it = m_lostWatches.erase(it);
        }
        m_toWatch.clear();
        for (const QString &folder : std::as_const(visible)) {
            if (!m_watchers.count(folder))
                m_toWatch.append(folder);
        }
    }
    QElapsedTimer spent;
    spent.start();
    while (!m_toWatch.isEmpty()) {
        // Thousands of new watches are added a slice a turn, the rest in
        // the next.
        if (!whole && spent.elapsed() >= applySliceMs) {
            scheduleWatchers();
            return;
        }
        const QString folder = m_toWatch.takeLast();
        if (m_watchers.count(folder))
            continue;
        // An unwatched folder is tried again at the next update; no polling.
        if (std::unique_ptr<DirectoryWatcher> watcher = DirectoryWatcher::start(m_fileSystem, folder)) {
            m_watchers.emplace(folder, std::move(watcher));
            // Made again since its old watch ended: what it holds now.
            if (m_lostWatches.remove(folder))
                reload(folder);
        } else if (!std::exchange(m_warnedAboutWatches, true) && QFileInfo::exists(folder)) {
            qWarning("Files: cannot watch %s for changes; raising fs.inotify.max_user_watches may help",
                     qPrintable(folder));
        }
    }
}

// An end reported for a folder the model no longer watches is ignored. Otherwise the folder is
// noted in m_lostWatches, so that it is reread once a new watch is in place, catching what changed
// in between.
void FileTreeModel::watchEnded(const QString &folder)
{
    const auto found = m_watchers.find(folder);
    if (found == m_watchers.end())
        return;
    m_watchers.erase(found);
    m_lostWatches.insert(folder);
    // The folder may already be there again.
    updateWatchers();
}

// Gathers a burst of changes into one read. Starting a running timer restarts it: with a delay of
// 100 ms, changes at 0 and 60 ms lead to a single read at 160 ms.
void FileTreeModel::scheduleReload(const QString &folder)
{
    QTimer *&timer = m_pendingReloads[folder];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(reloadDelayMs);
        // The timer leaves m_pendingReloads before the reload, so that isCurrent no longer sees
        // one pending. It is deleted later because its own signal is still being delivered.
        connect(timer, &QTimer::timeout, this, [this, folder] {
            if (QTimer *done = m_pendingReloads.take(folder))
                done->deleteLater();
            // A watch that was still there when the folder was closed, or
            // an event of the old tree, reads nothing.
            if (m_root && (folder == *m_root || isInside(folder, *m_root)))
                reload(folder);
        });
    }
    timer->start();
}

} // namespace vesk
