#pragma once

#include "Panes/FindFileResult.h"
#include "Panes/FindHost.h"
#include "Panes/FindMatch.h"
#include "Panes/FindRow.h"
#include "Panes/FindScope.h"
#include "RSyntax/TextRange.h"
#include "Search/FindInFiles.h"
#include "Search/FindInFilesRunner.h"
#include "Search/TextMatcher.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <optional>

namespace vesk {

class EditorDocument;

// The find-in-files state of one window: the query, options and scope, and
// the results of the latest search grouped by file, with the collapsed
// files and the selected row. Every change of query (after a quarter second
// of quiet), option or scope starts a new search; its hits stream in off
// the main thread and are appended as they come, replacing the previous
// results only at the first delivery. A generation number keeps deliveries
// of superseded searches out. It also opens matches in the editor;
// replacing them is the FindReplacer's, which holds the searches while it
// rewrites the results' files. Setters signal only a changed value and
// start no search for an unchanged one. Main thread only.
class FindModel : public QObject {
    Q_OBJECT
public:
    // `replacing` while the replacer works through the results' files; the
    // search that follows it starts when the last is done.
    enum class Status { idle, searching, finished, invalidPattern, replacing };

    static constexpr int queryDelayMs = 250;
    static constexpr int revealAttempts = 20;
    // Longest selection that seeds the query, in characters.
    static constexpr qsizetype seedLimit = 200;
    // The longest stretch of one event-loop turn spent turning deliveries
    // into results; the rest waits for the next turn, so input and
    // painting are answered while a large search streams in.
    static constexpr int applySliceMs = 8;

    explicit FindModel(FindHost host, QObject *parent = nullptr);
    ~FindModel() override;

    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    bool matchCase() const { return m_matchCase; }
    void setMatchCase(bool on);
    bool wholeWords() const { return m_wholeWords; }
    void setWholeWords(bool on);
    bool regularExpression() const { return m_regularExpression; }
    void setRegularExpression(bool on);
    FindScope scope() const { return m_scope; }
    void setScope(FindScope scope);

    const QList<FindFileResult> &results() const { return m_results; }
    Status status() const { return m_status; }
    // The match budget ran out in the latest finished search.
    bool truncated() const { return m_truncated; }
    // The number of files the latest finished search kept when its walk
    // stopped at the file cap; none when it listed the whole folder.
    const std::optional<qsizetype> &filesCappedAt() const { return m_filesCappedAt; }
    // Lines the matcher gave up on in the latest finished search.
    qint64 tooComplexLines() const { return m_tooComplexLines; }
    // Whether matches may exist that the results do not show.
    bool isIncomplete() const { return m_truncated || m_filesCappedAt || m_tooComplexLines > 0; }
    const QSet<QString> &collapsed() const { return m_collapsed; }
    const std::optional<QString> &selection() const { return m_selection; }
    void setSelection(const std::optional<QString> &id);
    // Set by the model as it selects a match itself after a search; the
    // results list reads and clears it.
    bool selectionIsPreview() const { return m_selectionIsPreview; }
    void setSelectionIsPreview(bool preview) { m_selectionIsPreview = preview; }
    // A request to the Find tab to focus its query field.
    bool wantsFocus() const { return m_wantsFocus; }
    void setWantsFocus(bool wants);

    qint64 matchCount() const { return m_matchCount; }
    // The folder a project search walks, standardized; none when the base
    // folder may not be searched (the root, the home folder or above it).
    std::optional<QString> searchFolder() const;
    // Open Documents while the chosen Project has no folder to search.
    FindScope effectiveScope() const;
    // The matcher of the latest search; none while idle or invalid.
    const std::optional<TextMatcher> &matcher() const { return m_matcher; }
    quint64 generation() const { return m_generation; }

    // Starts a new search after `delayMs` (0: now), cancelling the one
    // before.
    void search(int delayMs);
    // The results list's rows: each file whose title or folder holds the
    // trimmed filter (case-insensitively), then its matches unless it is
    // collapsed.
    QList<FindRow> rows(const QString &filter) const;
    // Whether the file passes the filter of rows().
    bool passes(const FindFileResult &file, const QString &trimmedFilter) const;
    static QString trimmedFilter(const QString &filter);
    static QString rowID(const FindFileResult &file) { return QStringLiteral("f|") + file.id; }
    static QString rowID(const FindMatch &match) { return QStringLiteral("m|") + match.id(); }
    QString rowID(const FindRow &row) const;
    const FindFileResult *file(const QString &id) const;
    const FindFileResult &file(const FindRow &row) const { return m_results.at(row.file); }
    const FindMatch &match(const FindRow &row) const { return m_results.at(row.file).matches.at(row.match); }
    std::optional<FindRow> row(const QString &id) const;
    void toggle(const FindFileResult &file);
    // The folder line of a result: "Not saved" without a file, empty
    // directly in `root`, relative below it, "~/…" under `home`, else whole.
    static QString folderText(const std::optional<QUrl> &url, const std::optional<QString> &root,
                              const QString &home);

    // ---- opening ----
    // Selects the match in its script, opening the file unless
    // `onlyIfOpen`; the editor gets the focus with `focusEditor`.
    void open(const FindMatch &match, bool focusEditor, bool onlyIfOpen);
    // The open script of a result: the one it was read from, else the one
    // open at its file; none when it is closed.
    std::shared_ptr<EditorDocument> openDocument(const FindFileResult &result) const;

    // ---- while the replacer rewrites the results' files ----
    // The folder of the search whose results are shown; replacing writes
    // no file outside it.
    const std::optional<QString> &shownFolder() const { return m_shownFolder; }
    // Stops the search under way, with the status `replacing`; searches
    // asked for meanwhile wait for resumeAfterReplacing().
    void holdForReplacing();
    // Searches again now, with the query and options as they are by then;
    // when that search finishes, the match at `selectAfter` (or the last
    // one) is selected.
    void resumeAfterReplacing(std::optional<qint64> selectAfter);

    // For tests and measurements: the folder treated as home, the match
    // limit of a search (the product keeps FindInFiles::resultLimit), the
    // slice of a turn spent applying deliveries and the number of walks
    // started.
    void setHomeFolder(const QString &home) { m_home = home; }
    const QString &homeFolder() const { return m_home; }
    void setMatchLimit(qint64 limit) { m_matchLimit = limit; }
    void setApplySliceMs(int ms) { m_applySliceMs = ms; }
    qint64 matchLimit() const { return m_matchLimit; }
    int walksStarted() const { return m_walksStarted; }
    FindInFilesRunner &runner() { return m_runner; }

signals:
    void queryChanged();
    void matchCaseChanged();
    void wholeWordsChanged();
    void regularExpressionChanged();
    void scopeChanged();
    void statusChanged();
    void truncatedChanged();
    void filesCappedAtChanged();
    void tooComplexLinesChanged();
    void collapsedChanged();
    // The file's match rows were hidden or shown.
    void fileToggled(const QString &fileID);
    void selectionChanged();
    void wantsFocusChanged();
    // The results were replaced as a whole (emptied or started anew).
    void resultsReset();
    // `count` results were appended at `first`.
    void resultsAppended(qsizetype first, qsizetype count);

private:
    // Tests hand the model deliveries of their own.
    friend struct FindModelTestPeer;

    struct Pending {
        std::optional<QString> folder;
        QList<SearchBuffer> buffers;
        SearchOptions options;
        quint64 generation = 0;
    };

    void setStatus(Status status);
    void setTruncated(bool truncated);
    // What the latest search skipped, all at once: none, or a finished
    // search's final delivery.
    void setSkipped(const FindInFiles::Progress &last);
    void clearResults();
    void startWalk();
    void receive(const FindInFiles::Progress &progress, quint64 generation, const std::optional<QString> &folder);
    // Applies queued deliveries for at most applySliceMs, then yields.
    void applyIncoming();
    void finishSearch(const FindInFiles::Progress &last);
    DocumentStore *documents() const;
    QList<std::shared_ptr<EditorDocument>> bufferScripts(FindScope scope) const;

    FindHost m_host;
    QString m_home;
    QString m_query;
    bool m_matchCase = false;
    bool m_wholeWords = false;
    bool m_regularExpression = false;
    FindScope m_scope = FindScope::project;
    QList<FindFileResult> m_results;
    qint64 m_matchCount = 0;
    Status m_status = Status::idle;
    bool m_truncated = false;
    std::optional<qsizetype> m_filesCappedAt;
    qint64 m_tooComplexLines = 0;
    QSet<QString> m_collapsed;
    std::optional<QString> m_selection;
    bool m_selectionIsPreview = false;
    bool m_wantsFocus = false;
    quint64 m_generation = 0;
    quint64 m_shownGeneration = 0;
    // The folder of the search whose results are shown; replacing writes
    // no file outside it.
    std::optional<QString> m_shownFolder;
    std::optional<TextMatcher> m_matcher;
    std::optional<qint64> m_selectAfterSearch;
    qint64 m_matchLimit = FindInFiles::resultLimit;
    int m_applySliceMs = applySliceMs;
    int m_walksStarted = 0;
    QTimer m_delay;
    std::optional<Pending> m_pending;
    // Deliveries of the current search not yet applied, in order, and how
    // many hits of the first one are.
    struct Incoming {
        FindInFiles::Progress progress;
        quint64 generation = 0;
        std::optional<QString> folder;
    };
    QList<Incoming> m_incoming;
    qsizetype m_incomingApplied = 0;
    QTimer m_apply;
    // Held by the replacer while it works.
    bool m_heldForReplacing = false;
    // A pool of its own, so a search never waits behind other work of the
    // application's pool; it outlives the runner, whose walks it waits for.
    QThreadPool m_pool;
    FindInFilesRunner m_runner{&m_pool};
};

} // namespace vesk
