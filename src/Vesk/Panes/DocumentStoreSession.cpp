#include "Panes/DocumentStore.h"

#include "Documents/AutosaveStore.h"
#include "PathText.h"
#include "Documents/SessionFiles.h"
#include "Documents/SessionLock.h"
#include "Documents/TextFileCodec.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Panes/SessionClaims.h"
#include "TemporaryLeftovers.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vesk {

namespace {

std::optional<QList<int>> sortedLines(const QSet<int> &lines)
{
    if (lines.isEmpty())
        return std::nullopt;
    QList<int> sorted = lines.values();
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QSet<int> lineSet(const std::optional<QList<int>> &lines)
{
    return lines ? QSet<int>(lines->begin(), lines->end()) : QSet<int>();
}

QString autosavePath(const QString &name)
{
    return QDir(AutosaveStore::autosaves()).filePath(name);
}

// The restored script owns the autosave file from now on; it is not
// rewritten before its next edit. Its unsaved text is announced with the
// copy's time.
void adopt(EditorDocument &document, const QString &name)
{
    document.setAutosaveName(name);
    document.setAutosavedEdits(document.edits());
    const QDateTime written = QFileInfo(autosavePath(name)).lastModified();
    document.setRestoredFrom(written.isValid() ? std::optional<QDateTime>(written) : std::nullopt);
}

// A window on a project another window or process holds gets a key of its
// own: the project's key, "~" and a number from 2, whose lock keeps
// processes apart. Where no lock can be had the number cannot, and the key
// names the process instead: "~p", its id, "-" and a number from 1.
// Project keys never hold "~".
constexpr QChar windowSeparator = u'~';

using LockTaken = Result<std::optional<SessionLock::Holder>>;

QString projectKeyOf(const QString &key)
{
    return key.section(windowSeparator, 0, 0);
}

bool isWindowKey(const QString &key)
{
    return key.contains(windowSeparator);
}

qint64 thisProcess()
{
    return QCoreApplication::applicationPid();
}

// The process a key of the second form names.
std::optional<qint64> processOfKey(const QString &key)
{
    const QString own = key.section(windowSeparator, 1);
    const qsizetype dash = own.indexOf(u'-');
    if (!own.startsWith(u'p') || dash < 2)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = own.mid(1, dash - 1).toLongLong(&ok);
    return ok && pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}

QString processKey(const QString &projectKey)
{
    const QString stem = projectKey + windowSeparator + u'p' + QString::number(thisProcess()) + u'-';
    for (int number = 1;; ++number) {
        const QString key = stem + QString::number(number);
        if (!SessionClaims::claimed().contains(key))
            return key;
    }
}

// A key that neither a window of this process nor another process holds;
// this process owns it from here on.
QString freeWindowKey(const QString &projectKey)
{
    for (int number = 2;; ++number) {
        const QString key = projectKey + windowSeparator + QString::number(number);
        if (SessionClaims::claimed().contains(key))
            continue;
        const LockTaken taken = SessionLock::acquire(AutosaveStore::locks(), key);
        if (!taken)
            return processKey(projectKey);
        if (!*taken)
            return key;
    }
}

// Held by a window of this process or by another process: by its lock, or
// for a key named after a process, while that process lives (this process
// holds its own only while a window claims it).
bool isHeld(const QString &key)
{
    if (SessionClaims::claimed().contains(key) || SessionLock::holder(AutosaveStore::locks(), key))
        return true;
    const std::optional<qint64> pid = processOfKey(key);
    return pid && *pid != thisProcess() && TemporaryLeftovers::processExists(*pid);
}

} // namespace

QList<DocumentStore *> &DocumentStore::liveStores()
{
    static QList<DocumentStore *> stores;
    return stores;
}

void DocumentStore::agentsBeginSession(const QString &key, bool claimed)
{
    if (m_host.agentsBeginSession)
        m_host.agentsBeginSession(key, claimed);
}

void DocumentStore::agentsEndSession()
{
    if (m_host.agentsEndSession)
        m_host.agentsEndSession();
}

void DocumentStore::agentsClaimSession()
{
    if (m_host.agentsClaimSession)
        m_host.agentsClaimSession();
}

void DocumentStore::releaseKey(const QString &key)
{
    SessionClaims::claimed().remove(key);
    SessionLock::release(AutosaveStore::locks(), key);
}

void DocumentStore::retireTakenKeys()
{
    for (const QString &key : std::exchange(m_retiring, {})) {
        QFile::remove(AutosaveStore::sessionFilePath(key));
        releaseKey(key);
    }
}

void DocumentStore::releaseTakenKeys()
{
    // Their files stay: the work they name is this window's only in memory.
    for (const QString &key : std::exchange(m_retiring, {}))
        releaseKey(key);
}

void DocumentStore::beginSession()
{
    const std::optional<QString> project = projectFolder();
    const QString projectKey = SessionFiles::key(project);
    if (m_sessionKey && projectKeyOf(*m_sessionKey) == projectKey)
        return;
    if (m_sessionKey) {
        const QString old = *m_sessionKey;
        flushAutosave();
        releaseTakenKeys();
        releaseKey(old);
        m_sessionKey.reset();
        // A window without a project keeps its scripts: they join the
        // project's session. A project's scripts go, and the unsaved ones
        // are named in a bar that opens them again.
        const bool putsScriptsAway = projectKeyOf(old) != SessionFiles::noProjectKey;
        if (putsScriptsAway && m_sessionFolder) {
            QStringList titles;
            for (const std::shared_ptr<EditorDocument> &document : scripts()) {
                if (document->needsSave())
                    titles.append(document->title());
            }
            setSetAside(titles.isEmpty() ? std::nullopt
                                         : std::optional<SetAside>(SetAside{QUrl::fromLocalFile(*m_sessionFolder), titles}));
        }
        putAway(putsScriptsAway);
    }
    // Another window of this process, or another Vesk process of the
    // user, may hold the project; where its lock cannot be taken, nothing
    // tells, and the window keeps apart as from another process.
    std::optional<SessionLock::Holder> elsewhere;
    std::optional<LockRefusal> refused;
    bool claimed = !SessionClaims::claimed().contains(projectKey);
    if (claimed) {
        const LockTaken taken = SessionLock::acquire(AutosaveStore::locks(), projectKey);
        if (taken)
            elsewhere = *taken;
        else
            refused = LockRefusal{SessionLock::path(AutosaveStore::locks(), projectKey), taken.error().message};
        claimed = taken && !*taken;
    }
    // Every window autosaves; only the project's own key restores.
    const QString key = claimed ? projectKey : freeWindowKey(projectKey);
    SessionClaims::claimed().insert(key);
    agentsBeginSession(projectKey, claimed);
    m_sessionKey = key;
    m_sessionFolder = project;
    setMayTakeOver(false);
    setHeldElsewhere(elsewhere);
    setLockRefused(refused);
    // Back on the project whose work was put away: it comes back here.
    if (m_setAside && SessionFiles::key(PathText::standardized(m_setAside->project.toLocalFile())) == projectKey)
        setSetAside(std::nullopt);
    if (claimed) {
        QFile file(AutosaveStore::sessionFilePath(key));
        if (file.open(QIODevice::ReadOnly)) {
            if (const std::optional<SessionState> state = SessionState::decode(file.readAll()))
                restore(*state);
        }
    }
    // A window apart brings back what windows apart left, its own key's
    // included (a process killed while it held it), but never the
    // project's own tabs.
    restoreWindowSessions(projectKey);
    // Also replaces a file that could not be read with the tabs open now.
    if (!m_restoringSession) {
        if (const Result<void> written = writeSessionFile(); !written)
            autosaveWritten(written);
    }
}

void DocumentStore::restoreWindowSessions(const QString &projectKey)
{
    // What windows apart on the project left behind (a crash, or a quit
    // with both open) comes back here; a window or process still open
    // keeps its own. A key taken in stays this window's, its lock held so
    // that no other process takes it too, until this window's session file
    // names its work (retireTakenKeys).
    const QString folder = AutosaveStore::sessions();
    if (folder.isEmpty() || !m_sessionKey)
        return;
    const QString prefix = projectKey + windowSeparator;
    const QStringList names = QDir(folder).entryList({prefix + QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString key = name.chopped(5);
        if (projectKeyOf(key) != projectKey)
            continue;
        const bool own = key == *m_sessionKey;
        if (!own) {
            if (isHeld(key))
                continue;
            const LockTaken taken = SessionLock::acquire(AutosaveStore::locks(), key);
            if (taken && *taken)
                continue;
            SessionClaims::claimed().insert(key);
        }
        QFile file(AutosaveStore::sessionFilePath(key));
        if (!file.open(QIODevice::ReadOnly)) {
            // Left as it is for a later try.
            if (!own)
                releaseKey(key);
            continue;
        }
        std::optional<SessionState> state = SessionState::decode(file.readAll());
        file.close();
        if (!own)
            m_retiring.append(key);
        if (state) {
            state->selectedIndex.reset();
            restore(*state);
        }
    }
}

QList<QUrl> DocumentStore::projectsWithKeptWork(const QList<QUrl> &candidates)
{
    const QString folder = AutosaveStore::sessions();
    if (folder.isEmpty())
        return {};
    const QDir sessions(folder);
    const auto keptWork = [&](const QString &key) {
        // What a live process holds is its own, not work left behind.
        if (isHeld(key))
            return false;
        QFile file(sessions.filePath(key + QStringLiteral(".json")));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const std::optional<SessionState> state = SessionState::decode(file.readAll());
        if (!state)
            return false;
        return std::any_of(state->tabs.cbegin(), state->tabs.cend(), [](const SessionState::Tab &tab) {
            return tab.autosave && SessionFiles::isAutosaveName(*tab.autosave)
                   && QFileInfo(autosavePath(*tab.autosave)).size() > 0;
        });
    };
    QList<QUrl> out;
    for (const QUrl &candidate : candidates) {
        const std::optional<QString> path =
            candidate.isEmpty() ? std::nullopt : std::optional<QString>(PathText::standardized(candidate.toLocalFile()));
        const QString key = SessionFiles::key(path);
        // The project's own window, then further windows on it.
        QStringList keys{key};
        for (const QString &name : sessions.entryList({key + windowSeparator + QStringLiteral("*.json")}, QDir::Files))
            keys.append(name.chopped(5));
        if (std::any_of(keys.cbegin(), keys.cend(), keptWork))
            out.append(candidate);
    }
    return out;
}

void DocumentStore::setKeptElsewhere(const QList<QUrl> &projects)
{
    if (projects == m_keptElsewhere)
        return;
    m_keptElsewhere = projects;
    emit keptElsewhereChanged();
}

Result<void> DocumentStore::writeSessionFile()
{
    if (!m_sessionKey)
        return {};
    SessionState state = sessionState();
    if (isWindowKey(*m_sessionKey)) {
        // The project's own window keeps its file tabs; a further window's
        // file only keeps what would otherwise be lost.
        state.tabs.removeIf([](const SessionState::Tab &tab) { return !tab.autosave; });
        state.selectedIndex.reset();
        if (state.tabs.isEmpty()) {
            QFile::remove(AutosaveStore::sessionFilePath(*m_sessionKey));
            retireTakenKeys();
            return {};
        }
    }
    const Result<void> written = AutosaveStore::writeSession(state, *m_sessionKey);
    // The keys taken in go once this file names their work.
    if (written)
        retireTakenKeys();
    return written;
}

void DocumentStore::autosaveWritten(const Result<void> &result)
{
    // Every tick fails alike while the disk stays full: one notice a cause.
    if (!m_autosaveNotice.shouldTell(result))
        return;
    showProblem(QStringLiteral("Unsaved changes couldn\u2019t be backed up: ") + result.error().message + QLatin1Char('.'),
                QStringLiteral("The last backup is kept, and Vesk tries again after your next edit. Your scripts are "
                               "still open; save them once the problem is solved."));
}

void DocumentStore::setSetAside(const std::optional<SetAside> &setAside)
{
    if (setAside == m_setAside)
        return;
    m_setAside = setAside;
    emit setAsideChanged();
}

void DocumentStore::reviewBeforePuttingAway(std::function<void(bool)> done)
{
    flushAutosave();
    QList<std::shared_ptr<EditorDocument>> unbacked;
    for (const std::shared_ptr<EditorDocument> &document : scripts()) {
        const bool backedUp = m_sessionKey && document->autosaveName() && document->autosavedEdits() == document->edits();
        if (document->needsSave() && !backedUp)
            unbacked.append(document);
    }
    // Without a copy on disk (the disk is full, or no data folder) the
    // window is the only place that holds the text.
    if (unbacked.isEmpty())
        done(true);
    else
        reviewUnsaved(unbacked, std::move(done));
}

void DocumentStore::followHolder()
{
    if (m_heldElsewhere || m_lockRefused)
        m_heldCheck.start();
    else
        m_heldCheck.stop();
}

void DocumentStore::setHeldElsewhere(const std::optional<SessionLock::Holder> &holder)
{
    const bool changed = holder != m_heldElsewhere;
    m_heldElsewhere = holder;
    if (holder)
        m_mayTakeOver = false;
    followHolder();
    if (changed)
        emit heldElsewhereChanged();
}

void DocumentStore::setLockRefused(const std::optional<LockRefusal> &refused)
{
    const bool changed = refused != m_lockRefused;
    m_lockRefused = refused;
    if (refused)
        m_mayTakeOver = false;
    followHolder();
    if (changed)
        emit heldElsewhereChanged();
}

void DocumentStore::setMayTakeOver(bool may)
{
    if (may == m_mayTakeOver)
        return;
    m_mayTakeOver = may;
    emit heldElsewhereChanged();
}

void DocumentStore::checkHolder()
{
    if ((!m_heldElsewhere && !m_lockRefused) || !m_sessionKey) {
        m_heldCheck.stop();
        return;
    }
    const QString projectKey = projectKeyOf(*m_sessionKey);
    // A window of this process took it meanwhile: no other Vesk holds it,
    // and this window stays apart from that one.
    if (SessionClaims::claimed().contains(projectKey)) {
        m_lockRefused.reset();
        setHeldElsewhere(std::nullopt);
        return;
    }
    if (m_lockRefused) {
        // Whether a lock can be had by now (the folder mended): one taken
        // is given back at once, and Take Over takes it again.
        const LockTaken taken = SessionLock::acquire(AutosaveStore::locks(), projectKey);
        if (!taken)
            return;
        if (*taken) {
            m_lockRefused.reset();
            setHeldElsewhere(*taken);
            return;
        }
        SessionLock::release(AutosaveStore::locks(), projectKey);
    } else if (const std::optional<SessionLock::Holder> holder =
                   SessionLock::holder(AutosaveStore::locks(), projectKey)) {
        setHeldElsewhere(holder);
        return;
    }
    // Both at once: the bar turns from the warning into the offer.
    m_heldCheck.stop();
    m_offerFollowsRefusal = m_lockRefused.has_value();
    m_heldElsewhere.reset();
    m_lockRefused.reset();
    m_mayTakeOver = true;
    emit heldElsewhereChanged();
}

void DocumentStore::declineTakeOver()
{
    setMayTakeOver(false);
}

void DocumentStore::takeOver()
{
    if (!m_mayTakeOver || !m_sessionKey)
        return;
    setMayTakeOver(false);
    const QString projectKey = projectKeyOf(*m_sessionKey);
    if (*m_sessionKey == projectKey || SessionClaims::claimed().contains(projectKey))
        return;
    const LockTaken taken = SessionLock::acquire(AutosaveStore::locks(), projectKey);
    if (!taken) {
        setLockRefused(LockRefusal{SessionLock::path(AutosaveStore::locks(), projectKey), taken.error().message});
        return;
    }
    if (*taken) {
        setHeldElsewhere(*taken);
        return;
    }
    // This window's backups are written once more under its own key, which
    // it keeps until the project's session file lists them.
    const QString old = *m_sessionKey;
    flushAutosave();
    m_retiring.append(old);
    SessionClaims::claimed().insert(projectKey);
    m_sessionKey = projectKey;
    agentsClaimSession();
    QFile file(AutosaveStore::sessionFilePath(projectKey));
    if (file.open(QIODevice::ReadOnly)) {
        if (std::optional<SessionState> state = SessionState::decode(file.readAll())) {
            // The tab the user is on stays in front.
            state->selectedIndex.reset();
            restore(*state);
        }
    }
    restoreWindowSessions(projectKey);
    if (const Result<void> written = writeSessionFile(); !written)
        autosaveWritten(written);
}

void DocumentStore::endSession()
{
    agentsEndSession();
    if (!m_sessionKey)
        return;
    flushAutosave();
    releaseTakenKeys();
    releaseKey(*m_sessionKey);
    m_sessionKey.reset();
    m_sessionFolder.reset();
    m_autosaveTimer.stop();
    m_heldCheck.stop();
}

void DocumentStore::scheduleAutosave()
{
    emit autosaveScheduled();
    if (!m_sessionKey || m_restoringSession)
        return;
    m_autosaveTimer.start();
}

void DocumentStore::flushAutosave()
{
    m_autosaveTimer.stop();
    if (!m_sessionKey)
        return;
    std::optional<Error> failure;
    // A copy is named in the session file before it is first written, so a
    // kill between the two writes leaves no copy that no session names;
    // without that file written, no new copy is either.
    QList<EditorDocument *> unnamed;
    if (!m_restoringSession) {
        for (const std::shared_ptr<EditorDocument> &document : scripts()) {
            if (document->needsSave() && !document->autosaveName()) {
                document->setAutosaveName(SessionFiles::autosaveName(document->id()));
                unnamed.append(document.get());
            }
        }
        if (!unnamed.isEmpty()) {
            if (const Result<void> named = writeSessionFile(); !named) {
                failure = named.error();
                for (EditorDocument *document : std::as_const(unnamed))
                    document->setAutosaveName(std::nullopt);
            } else {
                unnamed.clear();
            }
        }
    }
    for (const std::shared_ptr<EditorDocument> &document : scripts()) {
        // needsSave rather than a text comparison: a clean script whose
        // file was deleted holds the only copy of its text.
        if (!document->needsSave()) {
            document->dropAutosave();
            continue;
        }
        const std::optional<QString> &name = document->autosaveName();
        if (unnamed.contains(document.get()) || (name && document->autosavedEdits() == document->edits()))
            continue;
        const QString target = name ? *name : SessionFiles::autosaveName(document->id());
        const QString text = m_host.reviewedText ? m_host.reviewedText(*document) : document->text();
        // A failed write leaves the fields, so the next flush tries again,
        // and the last good copy in place.
        if (const Result<void> written = AutosaveStore::write(text, target)) {
            document->setAutosaveName(target);
            document->setAutosavedEdits(document->edits());
        } else if (!failure) {
            failure = written.error();
        }
    }
    if (!m_restoringSession) {
        if (const Result<void> written = writeSessionFile(); !written && !failure)
            failure = written.error();
    }
    autosaveWritten(failure ? Result<void>(*failure) : Result<void>());
}

SessionState DocumentStore::sessionState() const
{
    SessionState state;
    for (const std::shared_ptr<EditorDocument> &document : scripts()) {
        const std::optional<QString> autosave =
            document->needsSave() ? document->autosaveName() : std::optional<QString>();
        if (!document->url() && !autosave)
            continue;
        SessionState::Tab tab;
        if (document->url())
            tab.path = document->path();
        if (tab.path && m_pendingMove) {
            if (const std::optional<QString> moved =
                    PathText::moved(PathText::standardized(*tab.path), m_pendingMove->first, m_pendingMove->second)) {
                tab.movedFrom = tab.path;
                tab.path = moved;
            }
        }
        tab.autosave = autosave;
        tab.untitledIndex = document->untitledIndex();
        tab.suggestedName = document->suggestedName();
        tab.breakpoints = sortedLines(document->breakpoints());
        tab.stamp = document->diskStamp();
        if (m_selectedID == document->id())
            state.selectedIndex = int(state.tabs.size());
        state.tabs.append(tab);
    }
    return state;
}

void DocumentStore::restore(const SessionState &state)
{
    m_restoringSession = true;
    QSet<QString> live;
    for (DocumentStore *store : liveStores()) {
        for (const std::shared_ptr<EditorDocument> &document : store->scripts()) {
            if (document->autosaveName())
                live.insert(*document->autosaveName());
        }
    }
    QList<std::pair<int, std::shared_ptr<EditorDocument>>> restored;
    for (qsizetype index = 0; index < state.tabs.size(); ++index) {
        const std::shared_ptr<EditorDocument> document = restoredDocument(state.tabs[index], live);
        if (!document)
            continue;
        if (document->autosaveName())
            live.insert(*document->autosaveName());
        // An open script that took its autosaved text is already a tab.
        if (!m_items.contains(OpenItem(document)))
            addRestored(document);
        restored.append({int(index), document});
    }
    bool selected = false;
    if (state.selectedIndex) {
        for (const auto &[index, document] : restored) {
            if (index == *state.selectedIndex) {
                setSelectedID(document->id());
                selected = true;
                break;
            }
        }
    }
    if (!selected && !m_selectedID && !restored.isEmpty())
        setSelectedID(restored.last().second->id());
    m_restoringSession = false;
}

std::optional<QString> DocumentStore::autosaveText(const std::optional<QString> &name, const QSet<QString> &liveAutosaves)
{
    if (!name || liveAutosaves.contains(*name) || !SessionFiles::isAutosaveName(*name))
        return std::nullopt;
    const QString folder = AutosaveStore::autosaves();
    if (folder.isEmpty())
        return std::nullopt;
    QFile file(QDir(folder).filePath(*name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || !TextFileCodec::isValidUTF8(bytes))
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

std::shared_ptr<EditorDocument> DocumentStore::restoredDocument(const SessionState::Tab &tab,
                                                                const QSet<QString> &liveAutosaves)
{
    const std::optional<QString> autosave = autosaveText(tab.autosave, liveAutosaves);

    if (!tab.path) {
        if (!autosave || autosave->isEmpty())
            return nullptr;
        auto document = std::make_shared<EditorDocument>(std::nullopt, *autosave, std::nullopt, tab.untitledIndex);
        document->setSuggestedName(tab.suggestedName);
        adopt(*document, *tab.autosave);
        document->setBreakpoints(lineSet(tab.breakpoints));
        return document;
    }

    // A kill during a move leaves the old place while nothing is at the new.
    const bool notMoved = tab.movedFrom && !QFileInfo::exists(*tab.path) && QFileInfo::exists(*tab.movedFrom);
    const QString path = PathText::standardized(notMoved ? *tab.movedFrom : *tab.path);
    const QUrl url = QUrl::fromLocalFile(path);
    if (const std::shared_ptr<EditorDocument> open = script(url)) {
        // Neither copy may be lost: a clean script takes the autosaved
        // text, an edited one keeps its own and the autosaved text opens
        // beside it.
        if (!autosave)
            return nullptr;
        if (!open->needsSave()) {
            if (*autosave == open->text()) {
                AutosaveStore::remove(*tab.autosave);
                return open;
            }
            open->setText(*autosave);
            open->controller().reloadText(*autosave);
            const std::optional<FileStamp> now = FileStamp::read(path);
            if (tab.stamp && now && *tab.stamp != *now) {
                // The edits were made on the stamped version: saving asks.
                open->setDiskStamp(tab.stamp);
                open->setDiskState(DiskState::changed);
            }
            adopt(*open, *tab.autosave);
            open->setBreakpoints(lineSet(tab.breakpoints));
            return open;
        }
        auto copy = std::make_shared<EditorDocument>(std::nullopt, *autosave, std::nullopt, m_untitledCounter + 1);
        copy->setSuggestedName(PathText::lastComponent(path));
        adopt(*copy, *tab.autosave);
        copy->setBreakpoints(lineSet(tab.breakpoints));
        if (m_host.note)
            m_host.note(QStringLiteral("The autosaved text of ") + quoted(PathText::lastComponent(path))
                                        + QStringLiteral(" from the last session opened in a new script: the file is "
                                                         "already open here with other changes."));
        return copy;
    }

    const std::optional<FileStamp> stamp = FileStamp::read(path);
    std::optional<DecodedText> decoded;
    if (stamp) {
        const FileRead read = readFile(path);
        if (read.outcome == FileRead::Outcome::read)
            decoded = TextFileCodec::decode(read.bytes);
    }
    if (!decoded) {
        if (!autosave)
            return nullptr;
        auto document = std::make_shared<EditorDocument>(url, *autosave, QString(), 0);
        document->setDiskStamp(tab.stamp);
        document->setDiskState(DiskState::deleted);
        adopt(*document, *tab.autosave);
        document->setBreakpoints(lineSet(tab.breakpoints));
        return document;
    }

    auto document = std::make_shared<EditorDocument>(url, decoded->text, std::nullopt, 0);
    document->setEncoding(decoded->encoding);
    document->setLineEnding(decoded->lineEnding);
    document->setMixedText(decoded->mixedText);
    document->setDiskStamp(stamp);
    if (autosave) {
        if (*autosave != decoded->text) {
            document->setText(*autosave);
            if (tab.stamp && *tab.stamp != *stamp) {
                // The edits were made on the stamped version, not on what
                // the disk holds now: every save asks before replacing it.
                document->setDiskStamp(tab.stamp);
                document->setDiskState(DiskState::changed);
            }
            adopt(*document, *tab.autosave);
        } else {
            AutosaveStore::remove(*tab.autosave);
        }
    }
    document->setBreakpoints(lineSet(tab.breakpoints));
    return document;
}

} // namespace vesk
