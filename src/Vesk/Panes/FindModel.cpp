/*
 * Runs the find-in-files search and holds its results. A changed query or option calls search(),
 * which cancels the previous search, takes a snapshot of the scripts' text and, at once or after a
 * short delay, lets startWalk() hand it to the runner. The runner's deliveries come back through
 * receive(), wait in m_incoming and are turned into results by applyIncoming() in short slices, so
 * the window stays responsive. Each search has a generation number, and a delivery or slice that
 * belongs to an older one is dropped. While a replacement holds the model, search() does nothing
 * until resumeAfterReplacing().
 */
#include "Panes/FindModel.h"

#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "PathText.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "RSyntax/RLineIndex.h"
#include "Search/SearchableFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>

namespace vesk {

FindModel::FindModel(FindHost host, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_home(QDir::homePath())
{
    m_pool.setMaxThreadCount(2);
    m_delay.setSingleShot(true);
    m_delay.setTimerType(Qt::PreciseTimer);
    connect(&m_delay, &QTimer::timeout, this, &FindModel::startWalk);
    m_apply.setSingleShot(true);
    // A zero timeout fires on a later turn of the event loop, which lets input and painting in
    // between two slices.
    m_apply.setInterval(0);
    connect(&m_apply, &QTimer::timeout, this, &FindModel::applyIncoming);
}

FindModel::~FindModel() = default;

namespace {

// Sets the field before emitting, so receivers read the new value, and returns whether it changed.
// An equal value emits nothing, and the setters above search() rely on the result to avoid
// repeating a search for it.
template <typename T, typename Signal>
bool assign(FindModel *model, T &field, const T &value, Signal signal)
{
    if (field == value)
        return false;
    field = value;
    emit(model->*signal)();
    return true;
}

} // namespace

void FindModel::setQuery(const QString &query)
{
    // Only typing is delayed, so that a burst of keystrokes leads to one walk; the option setters
    // search at once.
    if (assign(this, m_query, query, &FindModel::queryChanged))
        search(queryDelayMs);
}

void FindModel::setMatchCase(bool on)
{
    if (assign(this, m_matchCase, on, &FindModel::matchCaseChanged))
        search(0);
}

void FindModel::setWholeWords(bool on)
{
    if (assign(this, m_wholeWords, on, &FindModel::wholeWordsChanged))
        search(0);
}

void FindModel::setRegularExpression(bool on)
{
    if (assign(this, m_regularExpression, on, &FindModel::regularExpressionChanged))
        search(0);
}

void FindModel::setScope(FindScope scope)
{
    if (assign(this, m_scope, scope, &FindModel::scopeChanged))
        search(0);
}

void FindModel::setSelection(const std::optional<QString> &id)
{
    assign(this, m_selection, id, &FindModel::selectionChanged);
}

void FindModel::setWantsFocus(bool wants)
{
    assign(this, m_wantsFocus, wants, &FindModel::wantsFocusChanged);
}

void FindModel::setStatus(Status status)
{
    assign(this, m_status, status, &FindModel::statusChanged);
}

void FindModel::setTruncated(bool truncated)
{
    assign(this, m_truncated, truncated, &FindModel::truncatedChanged);
}

// Called with {} to clear the notices of the previous search, and with the last delivery's figures
// when a search ends.
void FindModel::setSkipped(const FindInFiles::Progress &last)
{
    setTruncated(last.truncated);
    assign(this, m_filesCappedAt, last.cappedAt, &FindModel::filesCappedAtChanged);
    assign(this, m_tooComplexLines, last.tooComplexLines, &FindModel::tooComplexLinesChanged);
}

DocumentStore *FindModel::documents() const
{
    return m_host.documents ? m_host.documents() : nullptr;
}

std::optional<QString> FindModel::searchFolder() const
{
    if (!m_host.baseFolder)
        return std::nullopt;
    const QString base = m_host.baseFolder();
    if (!SearchableFiles::canSearch(base, m_home))
        return std::nullopt;
    return SearchableFiles::standardizedPath(base, m_home);
}

// Falls back to the open documents while there is no folder to search. m_scope keeps the user's
// choice, which applies again as soon as a folder is available.
FindScope FindModel::effectiveScope() const
{
    if (m_scope == FindScope::project && !searchFolder())
        return FindScope::openDocuments;
    return m_scope;
}

// Leaves m_collapsed alone, so a file that was collapsed stays so when a later search finds it
// again. The count is reset before the signal, whose receivers may read it.
void FindModel::clearResults()
{
    m_results.clear();
    m_matchCount = 0;
    emit resultsReset();
}

QList<std::shared_ptr<EditorDocument>> FindModel::bufferScripts(FindScope scope) const
{
    DocumentStore *store = documents();
    if (!store)
        return {};
    if (scope != FindScope::currentFile)
        return store->scripts();
    const std::optional<OpenItem> selected = store->selected();
    if (selected && selected->isScript())
        return {selected->script()};
    return {};
}

void FindModel::search(int delayMs)
{
    // The replacement's own last step searches, with whatever the query and
    // options are by then.
    if (m_heldForReplacing)
        return;
    // Everything the previous search still has under way is dropped: the running walk, the delayed
    // start and the deliveries not yet applied. The new generation then shuts out a delivery that
    // arrives late all the same.
    m_runner.cancel();
    m_delay.stop();
    m_pending.reset();
    m_incoming.clear();
    m_incomingApplied = 0;
    m_apply.stop();
    const quint64 generation = ++m_generation;
    // A match's id contains its text offset, which may mean something else in the new results, so
    // only the selection of a file row survives.
    if (m_selection && !m_selection->startsWith(QStringLiteral("f|")))
        setSelection(std::nullopt);

    if (!documents() || m_query.isEmpty()) {
        clearResults();
        setSkipped({});
        m_matcher.reset();
        setStatus(Status::idle);
        return;
    }
    // The matcher is made here, before any delay, so a malformed pattern is reported at once. It
    // is also kept for open(), which tests whether a match still holds.
    const SearchOptions options{m_query, m_matchCase, m_wholeWords, m_regularExpression};
    auto made = TextMatcher::make(options);
    if (!std::holds_alternative<TextMatcher>(made)) {
        clearResults();
        setSkipped({});
        m_matcher.reset();
        setStatus(Status::invalidPattern);
        return;
    }
    m_matcher = std::get<TextMatcher>(std::move(made));

    const FindScope scope = effectiveScope();
    Pending pending;
    pending.options = options;
    pending.generation = generation;
    // The text is taken now and not when the delay ends, so this search sees the scripts as they
    // were when it was asked for. A script never saved goes without a path.
    for (const std::shared_ptr<EditorDocument> &script : bufferScripts(scope)) {
        SearchBuffer buffer;
        buffer.id = script->id().toString(QUuid::WithoutBraces);
        if (script->url())
            buffer.path = SearchableFiles::standardizedPath(script->url()->toLocalFile(), m_home);
        buffer.text = script->text();
        pending.buffers.append(std::move(buffer));
    }
    if (scope == FindScope::project)
        pending.folder = searchFolder();
    m_pending = std::move(pending);
    // The old results are still listed at this point; applyIncoming() clears them when the first
    // delivery of this search is applied, so the list does not go blank during the delay.
    setStatus(Status::searching);
    if (delayMs > 0)
        m_delay.start(delayMs);
    else
        startWalk();
}

void FindModel::startWalk()
{
    if (!m_pending)
        return;
    // Taken out of m_pending, so one request cannot start two walks.
    Pending pending = std::move(*m_pending);
    m_pending.reset();
    ++m_walksStarted;
    FindInFilesRunner::Request request;
    request.root = pending.folder;
    request.buffers = std::move(pending.buffers);
    request.options = pending.options;
    request.limit = m_matchLimit;
    // The callback carries the model's own generation and the folder searched. Folder lines are
    // worked out against that folder, even if the base folder has changed by the time the delivery
    // is applied.
    const quint64 generation = pending.generation;
    const std::optional<QString> folder = pending.folder;
    m_runner.start(std::move(request), this,
                   [this, generation, folder](const FindInFiles::Progress &progress, quint64) {
                       receive(progress, generation, folder);
                   });
}

void FindModel::receive(const FindInFiles::Progress &progress, quint64 generation,
                        const std::optional<QString> &folder)
{
    if (generation != m_generation || !documents())
        return;
    // Deliveries can arrive in bursts within one turn of the event loop;
    // they are applied in slices from a zero timer instead.
    m_incoming.append(Incoming{progress, generation, folder});
    if (!m_apply.isActive())
        m_apply.start();
}

// Works through m_incoming for about m_applySliceMs at a time. m_incomingApplied is the position
// within the first delivery: if a slice ends after 200 of its 500 hits, the next one goes on with
// hits.at(200).
void FindModel::applyIncoming()
{
    DocumentStore *store = documents();
    if (!store) {
        m_incoming.clear();
        m_incomingApplied = 0;
        return;
    }
    QElapsedTimer slice;
    slice.start();
    QHash<QString, QString> titles;
    bool titlesRead = false;
    // A receiver of the signals below may start a new search, which drops
    // the queue: stop then.
    const quint64 generation = m_generation;
    // Index of the first result not announced yet. announce() reports everything from there to the
    // end as one batch and returns false when a receiver has started another search, in which case
    // the queue must not be touched any more.
    qsizetype first = m_results.size();
    const auto announce = [&] {
        if (m_results.size() > first)
            emit resultsAppended(first, m_results.size() - first);
        first = m_results.size();
        return generation == m_generation;
    };
    while (!m_incoming.isEmpty()) {
        // First delivery of a newer search: the previous results go only now. The shown generation
        // is stored before clearResults() emits, and the check below stops this slice if a
        // receiver has started yet another search.
        if (m_shownGeneration != m_incoming.first().generation) {
            m_shownGeneration = m_incoming.first().generation;
            m_shownFolder = m_incoming.first().folder;
            clearResults();
            setSkipped({});
            first = m_results.size();
            if (generation != m_generation)
                return;
        }
        const Incoming &incoming = m_incoming.first();
        const QList<SearchFileHit> &hits = incoming.progress.hits;
        // The titles are gathered at most once per slice, and only when there are hits to apply.
        if (!titlesRead && m_incomingApplied < hits.size()) {
            for (const std::shared_ptr<EditorDocument> &script : store->scripts())
                titles.insert(script->id().toString(QUuid::WithoutBraces), script->title());
            titlesRead = true;
        }
        while (m_incomingApplied < hits.size()) {
            const SearchFileHit &hit = hits.at(m_incomingApplied++);
            FindFileResult result;
            result.id = hit.id;
            if (hit.path)
                result.url = QUrl::fromLocalFile(*hit.path);
            if (hit.isBuffer) {
                const QUuid id = QUuid::fromString(hit.id);
                if (!id.isNull())
                    result.documentID = id;
            }
            if (result.url)
                result.title = PathText::displayName(QFileInfo(*hit.path).fileName());
            else
                result.title = titles.value(hit.id, QStringLiteral("Untitled"));
            result.folder = folderText(result.url, incoming.folder, m_home);
            result.matches.reserve(hit.matches.size());
            for (const SearchMatch &match : hit.matches)
                result.matches.append(FindMatch{hit.id, match});
            m_matchCount += result.matches.size();
            m_results.append(std::move(result));
            // Tested after a hit has been applied, so every slice gets at least one done however
            // short the limit. The last hit falls through, so that the delivery is completed
            // below.
            if (slice.elapsed() >= m_applySliceMs && m_incomingApplied < hits.size()) {
                if (announce())
                    m_apply.start();
                return;
            }
        }
        // Copied out before removeFirst(), which destroys the delivery that `incoming` and `hits`
        // refer to.
        const bool finished = incoming.progress.finished;
        FindInFiles::Progress last;
        if (finished) {
            last.truncated = incoming.progress.truncated;
            last.cappedAt = incoming.progress.cappedAt;
            last.tooComplexLines = incoming.progress.tooComplexLines;
        }
        m_incoming.removeFirst();
        m_incomingApplied = 0;
        if (finished) {
            // The last rows are announced before the status changes, so receivers of the finished
            // status find the list complete.
            if (announce())
                finishSearch(last);
            return;
        }
        if (slice.elapsed() >= m_applySliceMs && !m_incoming.isEmpty()) {
            if (announce())
                m_apply.start();
            return;
        }
    }
    // The queue is empty but the search has not ended; receive() starts the timer again with the
    // next delivery.
    announce();
}

// Stops a running or waiting walk but does not clear the results. Until resumeAfterReplacing()
// lowers the flag, search() returns at once, so edits made by the replacement cannot start
// searches of their own.
void FindModel::holdForReplacing()
{
    m_runner.cancel();
    m_delay.stop();
    m_pending.reset();
    m_heldForReplacing = true;
    setStatus(Status::replacing);
}

void FindModel::resumeAfterReplacing(std::optional<qint64> selectAfter)
{
    // Lowered first, as search() would otherwise return without doing anything.
    m_heldForReplacing = false;
    m_selectAfterSearch = selectAfter;
    search(0);
}

// The script's id is tried first, as it finds scripts that were never saved. The url then finds a
// file read from disk that has been opened since, or a saved script that was closed and opened
// again. Null when neither is open.
std::shared_ptr<EditorDocument> FindModel::openDocument(const FindFileResult &result) const
{
    DocumentStore *store = documents();
    if (!store)
        return nullptr;
    if (result.documentID) {
        for (const std::shared_ptr<EditorDocument> &script : store->scripts()) {
            if (script->id() == *result.documentID)
                return script;
        }
    }
    if (result.url)
        return store->script(*result.url);
    return nullptr;
}

void FindModel::open(const FindMatch &found, bool focusEditor, bool onlyIfOpen)
{
    DocumentStore *store = documents();
    const FindFileResult *result = file(found.fileID);
    if (!store || !result)
        return;
    std::shared_ptr<EditorDocument> document = openDocument(*result);
    if (!document) {
        if (onlyIfOpen || !result->url)
            return;
        const std::optional<QUrl> url = result->url;
        store->open(*url, true);
        document = store->script(*url);
        if (!document)
            return;
    }
    store->setSelectedID(document->id());
    // Flushed before the text is read below, because the range is tested against that text.
    if (EditorSession *session = document->controller().session())
        session->flushPendingChanges();

    const QString &text = document->text();
    TextRange range = found.match.range;
    if (!m_matcher || !m_matcher->isMatch(range, text)) {
        const RLineIndex lines(text);
        range = TextRange{lines.startOfLine(found.match.line - 1), 0};
    }
    // Without an editor on screen the reveal waits for the editor to come.
    document->controller().reveal(range, focusEditor);
}

void FindModel::finishSearch(const FindInFiles::Progress &last)
{
    // The figures are set before the status, so receivers of the finished status read those of
    // this search.
    setSkipped(last);
    setStatus(Status::finished);
    // The exchange empties the request, so it applies to one finished search only.
    if (const std::optional<qint64> position = std::exchange(m_selectAfterSearch, std::nullopt)) {
        if (m_matchCount > 0) {
            // The position counts matches from 0 across all files and is limited to the last one.
            // With files of 3 and 2 matches, position 7 becomes 4; the first file takes off 3, and
            // the remaining 1 is the second match of the second file.
            qint64 n = std::min(*position, m_matchCount - 1);
            for (const FindFileResult &result : std::as_const(m_results)) {
                if (n < result.matches.size()) {
                    // Set before the selection, so receivers of selectionChanged already see it.
                    m_selectionIsPreview = true;
                    setSelection(rowID(result.matches.at(n)));
                    break;
                }
                n -= result.matches.size();
            }
        }
    }
}

// For the root /home/u/proj, a file in /home/u/proj/R gives "R" and one directly in the root gives
// an empty text. Any other folder is given in full, with the home folder abbreviated.
QString FindModel::folderText(const std::optional<QUrl> &url, const std::optional<QString> &root,
                              const QString &home)
{
    if (!url)
        return QStringLiteral("Not saved");
    const QString dir = QDir::cleanPath(QFileInfo(url->toLocalFile()).path());
    if (root) {
        if (dir == *root)
            return QString();
        // The added slash keeps a sibling such as /home/u/proj2 from counting as inside
        // /home/u/proj.
        if (dir.startsWith(*root + u'/'))
            return dir.mid(root->size() + 1);
    }
    return PathText::abbreviatingHome(dir, home);
}

QString FindModel::trimmedFilter(const QString &filter)
{
    return filter.trimmed();
}

// Expects a filter that is already trimmed, so callers trim once and not for each file. A match in
// either the title or the folder line is enough, whatever the case.
bool FindModel::passes(const FindFileResult &file, const QString &trimmedFilter) const
{
    return trimmedFilter.isEmpty() || file.title.contains(trimmedFilter, Qt::CaseInsensitive)
           || file.folder.contains(trimmedFilter, Qt::CaseInsensitive);
}

// Rows come in results order, each file before its matches. The binary search in
// FindListModel::indexOf() depends on this order.
QList<FindRow> FindModel::rows(const QString &filter) const
{
    const QString trimmed = trimmedFilter(filter);
    QList<FindRow> out;
    for (qsizetype i = 0; i < m_results.size(); ++i) {
        const FindFileResult &result = m_results.at(i);
        if (!passes(result, trimmed))
            continue;
        out.append(FindRow{i, -1});
        if (m_collapsed.contains(result.id))
            continue;
        for (qsizetype m = 0; m < result.matches.size(); ++m)
            out.append(FindRow{i, m});
    }
    return out;
}

QString FindModel::rowID(const FindRow &row) const
{
    return row.isFile() ? rowID(file(row)) : rowID(match(row));
}

// The pointer leads into m_results and is good only until the results change. Null for an unknown
// id.
const FindFileResult *FindModel::file(const QString &id) const
{
    for (const FindFileResult &result : m_results) {
        if (result.id == id)
            return &result;
    }
    return nullptr;
}

// Looks in all results, whether or not the filter or a collapsed file hides the row. A file's id
// is "f|" and the file id; a match's is "m|" and FindMatch::id().
std::optional<FindRow> FindModel::row(const QString &id) const
{
    if (id.startsWith(QStringLiteral("f|"))) {
        const QStringView fileID = QStringView(id).mid(2);
        for (qsizetype i = 0; i < m_results.size(); ++i) {
            if (m_results.at(i).id == fileID)
                return FindRow{i, -1};
        }
        return std::nullopt;
    }
    if (id.startsWith(QStringLiteral("m|"))) {
        // A path may itself contain "#": "m|/p/a#1.R#40" is the match at offset 40 in /p/a#1.R.
        const QStringView matchID = QStringView(id).mid(2);
        // The file's id is the match's up to its last "#".
        const qsizetype hash = matchID.lastIndexOf(u'#');
        if (hash < 0)
            return std::nullopt;
        const QStringView fileID = matchID.left(hash);
        bool ok = false;
        const qint64 offset = matchID.mid(hash + 1).toLongLong(&ok);
        // Only the form FindMatch::id() writes.
        if (!ok || matchID.mid(hash + 1) != QString::number(offset))
            return std::nullopt;
        for (qsizetype i = 0; i < m_results.size(); ++i) {
            const FindFileResult &result = m_results.at(i);
            if (result.id != fileID)
                continue;
            for (qsizetype m = 0; m < result.matches.size(); ++m) {
                if (result.matches.at(m).match.range.location == offset)
                    return FindRow{i, m};
            }
        }
    }
    return std::nullopt;
}

void FindModel::toggle(const FindFileResult &file)
{
    // remove() returns false when the file was not collapsed, and then it is added. The set has to
    // change before fileToggled, since FindListModel::toggled() reads it to decide whether rows
    // come or go.
    if (!m_collapsed.remove(file.id))
        m_collapsed.insert(file.id);
    emit collapsedChanged();
    emit fileToggled(file.id);
}

} // namespace vesk
