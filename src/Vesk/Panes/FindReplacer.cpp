/*
 * Runs replacements over the results of a FindModel, in open documents on the main thread and in
 * closed files on one worker. m_run holds a copy of the results while the work lasts, and the
 * model is held meanwhile so that its searches wait. Open documents go through replaceSlice(),
 * closed files through replaceOnDisk(), and both end in replaced(), whose last call releases the
 * model and shows the errors. Closed files are also noted in a journal, from which a later start
 * can tell of a run that was cut short.
 */
#include "Panes/FindReplacer.h"

#include "AtomicFile.h"
#include "Documents/AutosaveStore.h"
#include "Documents/TextFileCodec.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorBuffer.h"
#include "Editor/EditorSession.h"
#include "GuardedContinuation.h"
#include "ListText.h"
#include "PathText.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/FindModel.h"
#include "Search/SearchableFiles.h"
#include "Search/TextSearch.h"
#include "Support/AssignProperty.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

namespace vesk {

namespace {

QString quoted(const QString &text)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

// Only a count of exactly 1 takes the singular, so 0 gives "0 files". The number follows the
// default locale's grouping, such as "1,200 files" in English.
QString counted(qint64 count, const char *one, const char *many)
{
    return QLocale().toString(count) + u' ' + QString::fromLatin1(count == 1 ? one : many);
}

// Whether the file, its links resolved, lies inside the folder.
bool liesInside(const QString &path, const QString &folder)
{
    // Both sides are resolved, so a searched folder that is itself reached through a link still
    // contains its files. A path that does not exist resolves to an empty one and counts as
    // outside.
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !real.isEmpty() && !root.isEmpty() && real.startsWith(root + u'/');
}

} // namespace

FindReplacer::FindReplacer(FindModel &find, FindHost host, QObject *parent)
    : QObject(parent), m_find(find), m_host(std::move(host))
{
    // One thread at most, so writing tasks run one after another and off the application's shared
    // pool.
    m_writer.setMaxThreadCount(1);
    // With an interval of 0 the timer fires on a coming turn of the event loop, and being
    // single-shot it fires once: each slice that leaves work behind has to start it again.
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &FindReplacer::replaceSlice);
}

FindReplacer::~FindReplacer() = default;

void FindReplacer::setReplacement(const QString &replacement)
{
    assignProperty(this, m_replacement, replacement, &FindReplacer::replacementChanged);
}

void FindReplacer::setShowsReplace(bool shows)
{
    assignProperty(this, m_showsReplace, shows, &FindReplacer::showsReplaceChanged);
}

// Null both when the host has no such function and when the function gives no store, so callers
// need just one check.
DocumentStore *FindReplacer::documents() const
{
    return m_host.documents ? m_host.documents() : nullptr;
}

void FindReplacer::beep() const
{
    if (DocumentStore *store = documents())
        store->platform().beep();
}

// The model's status is replacing during a run, not finished, so this also refuses a second
// replacement. Callers rely on it before they dereference the matcher.
bool FindReplacer::canReplace() const
{
    return m_find.status() == FindModel::Status::finished && m_find.matcher() && !m_find.results().isEmpty();
}

// A file row replaces every match of its file, a match row the one range. A missing id, or one
// that has no row, ends in a beep like a refusal by canReplace().
void FindReplacer::replace(const std::optional<QString> &id)
{
    const std::optional<FindRow> found = canReplace() && id ? m_find.row(*id) : std::nullopt;
    if (!found) {
        beep();
        return;
    }
    const QList<FindFileResult> &results = m_find.results();
    const FindFileResult &result = m_find.file(*found);
    // The place of the row among all matches, which the search after the run uses to pick its
    // selection. If the files ahead hold 4 and 1 matches, a file row gives 5, and its match at
    // index 2 gives 7.
    qint64 before = 0;
    for (qsizetype i = 0; i < found->file; ++i)
        before += results.at(i).matches.size();
    QHash<QString, QSet<TextRange>> only;
    qint64 position = before;
    if (!found->isFile()) {
        only.insert(result.id, {m_find.match(*found).match.range});
        position += found->match;
    }
    replace(QStringList{result.id}, only, position, *m_find.matcher(), m_replacement);
}

WorkspaceAlert FindReplacer::replaceAllAlert() const
{
    const QList<FindFileResult> &results = m_find.results();
    WorkspaceAlert alert;
    alert.message = QStringLiteral("Replace ") + counted(m_find.matchCount(), "match", "matches")
                    + QStringLiteral(" in ") + counted(results.size(), "file", "files") + u'?';
    QString text = m_replacement.isEmpty()
                       ? quoted(m_find.query()).chopped(1) + QStringLiteral("\u201D is removed")
                       : quoted(m_find.query()) + QStringLiteral(" becomes ") + quoted(m_replacement);
    QStringList names;
    // Names at most five files and counts the rest: 7 results give five titles and "2 more".
    for (qsizetype i = 0; i < std::min<qsizetype>(5, results.size()); ++i)
        names.append(quoted(results.at(i).title));
    if (results.size() > 5)
        names.append(QLocale().toString(qint64(results.size() - 5)) + QStringLiteral(" more"));
    text += QStringLiteral(" in ") + ListText::joined(names)
            + QStringLiteral(". Open documents change in the editor, where you can undo; other files are saved "
                             "right away.");
    alert.informativeText = text;
    alert.buttons = {QStringLiteral("Replace All"), QStringLiteral("Cancel")};
    return alert;
}

void FindReplacer::tellCutShortReplacements(const QString &project)
{
    // Checked first, so that records are not taken when there is no way to show them. Each
    // interrupted run then gets a message of its own.
    if (!m_host.showProblem)
        return;
    for (const ReplaceJournal::CutShort &run : ReplaceJournal::takeCutShort(AutosaveStore::replacements(), project)) {
        const WorkspaceAlert alert = cutShortAlert(run);
        m_host.showProblem(alert.message, alert.informativeText);
    }
}

WorkspaceAlert FindReplacer::cutShortAlert(const ReplaceJournal::CutShort &run)
{
    // Named from the searched folder, which the user knows them by.
    const QString prefix = run.folder.endsWith(u'/') ? run.folder : run.folder + u'/';
    const auto name = [&prefix](const QString &path) {
        return quoted(PathText::displayName(path.startsWith(prefix) ? path.mid(prefix.size()) : path));
    };
    QStringList changed;
    // Compares the names as they will be shown, so a path recorded twice is listed once.
    for (const QString &path : run.changed) {
        if (!changed.contains(name(path)))
            changed.append(name(path));
    }
    const qsizetype untouched = std::max<qsizetype>(0, run.files.size() - changed.size());
    WorkspaceAlert alert;
    alert.message = QStringLiteral("Replace All in ") + quoted(PathText::displayName(PathText::lastComponent(run.folder)))
                    + QStringLiteral(" was cut short.");
    if (changed.isEmpty()) {
        alert.informativeText = QStringLiteral("Vesk ended before it changed any of the ")
                                + counted(run.files.size(), "file", "files")
                                + QStringLiteral("; they are as they were.");
    } else {
        // An alert is read, not scrolled: past a screenful the rest is counted.
        constexpr qsizetype named = 30;
        // With 33 changed files, 30 are named and the last entry reads "3 other files".
        QStringList shown = changed.mid(0, named);
        if (changed.size() > named)
            shown.append(counted(changed.size() - named, "other file", "other files"));
        alert.informativeText =
            QStringLiteral("Vesk ended while it replaced in closed files. It had changed ") + ListText::joined(shown) + u'.'
            + (untouched > 0 ? QStringLiteral(" The other ")
                                   + counted(untouched, "file is as it was", "files are as they were")
                                   + QStringLiteral("; search again to replace what is left.")
                             : QString());
    }
    alert.buttons = {QStringLiteral("OK")};
    return alert;
}

// Incomplete results are refused here though replace() accepts them for a row: the question states
// a number of matches, and matches may exist beyond those listed.
void FindReplacer::confirmReplaceAll()
{
    if (!canReplace() || m_find.isIncomplete() || !documents() || !m_host.present) {
        beep();
        return;
    }
    // What runs is what was confirmed: a search started while the question
    // is up changes the generation, and the answer then only beeps.
    const quint64 generation = m_find.generation();
    const TextMatcher matcher = *m_find.matcher();
    const QString replacement = m_replacement;
    QStringList ids;
    for (const FindFileResult &result : m_find.results())
        ids.append(result.id);
    m_host.present(replaceAllAlert(), guarded(this, [this, generation, matcher, replacement, ids](int answer) {
        if (answer != 0)
            return;
        // canReplace() is asked again because the state may have changed while the question was
        // up, for instance through a replacement of a single row.
        if (m_find.generation() != generation || !canReplace()) {
            beep();
            return;
        }
        replace(ids, {}, std::nullopt, matcher, replacement);
    }));
}

// Splits the wanted results into open documents and closed files and starts both kinds of work. A
// file is open if the model finds a document for it at this moment; replaceIn() looks again when
// its turn comes.
void FindReplacer::replace(const QStringList &fileIDs, const QHash<QString, QSet<TextRange>> &only,
                           std::optional<qint64> selectAfter, const TextMatcher &matcher, const QString &replacement)
{
    if (!documents() || m_run)
        return;
    const QSet<QString> wanted(fileIDs.cbegin(), fileIDs.cend());
    // The results are replaced by the search that follows; work on a copy.
    QList<FindFileResult> files;
    for (const FindFileResult &result : m_find.results()) {
        if (wanted.contains(result.id))
            files.append(result);
    }
    // Copied before the model is held and handed on by value, so the journal and the worker both
    // use the folder these results came from.
    const std::optional<QString> folder = m_find.shownFolder();
    Run run{std::move(files), only, selectAfter, matcher, replacement, {}, {}, 0, 0};
    // One slot per file, so a report can be stored by index whatever order the files finish in,
    // and the errors are listed in the order of the results.
    run.errors.resize(run.files.size());
    struct OnDisk {
        qsizetype index;
        FindFileResult result;
        std::optional<QSet<TextRange>> only;
    };
    QList<OnDisk> closed;
    for (qsizetype i = 0; i < run.files.size(); ++i) {
        const FindFileResult &result = run.files.at(i);
        if (m_find.openDocument(result)) {
            run.open.append(i);
            continue;
        }
        const auto entry = only.constFind(result.id);
        closed.append(OnDisk{i, result, entry == only.cend() ? std::nullopt : std::optional<QSet<TextRange>>(*entry)});
    }
    // The run is in place before the model is held and the worker starts: replaced() ignores a
    // report that finds no run, and a second call of this method is turned away by it.
    m_run = std::move(run);
    m_find.holdForReplacing();
    if (!closed.isEmpty()) {
        // A kill midway leaves some files changed and some not: the record
        // names them when the project opens next.
        std::shared_ptr<ReplaceJournal> journal;
        if (folder) {
            QStringList paths;
            for (const OnDisk &file : std::as_const(closed)) {
                if (file.result.url)
                    paths.append(file.result.url->toLocalFile());
            }
            journal = ReplaceJournal::begin(AutosaveStore::replacements(), *folder, paths);
        }
        // Everything the thread needs goes with it by value. The replacer
        // waits for it when it goes (its pool does), and an answer still
        // posted then goes with the replacer.
        FindReplacer *replacer = this;
        m_writer.start([replacer, closed = std::move(closed), matcher, replacement, folder, journal] {
            for (const OnDisk &file : closed) {
                const std::optional<QString> error =
                    replaceOnDisk(file.result, file.only, matcher, replacement, folder, journal.get());
                QMetaObject::invokeMethod(
                    replacer, [replacer, index = file.index, error] { replacer->replaced(index, error); },
                    Qt::QueuedConnection);
            }
            // Comes after the last closed file was tried, whether or not its write succeeded.
            if (journal)
                journal->finish();
        });
    }
    // Open documents go a slice a turn, so the window paints and answers in
    // between.
    replaceSlice();
}

// Runs once directly from replace() and then from the timer. The time is checked after a document
// is done, so each turn changes at least one, even if that one takes longer than the slice.
void FindReplacer::replaceSlice()
{
    if (!m_run || !documents())
        return;
    QElapsedTimer slice;
    slice.start();
    while (m_run && m_run->openDone < m_run->open.size()) {
        Run &run = *m_run;
        const qsizetype index = run.open.at(run.openDone++);
        const FindFileResult &result = run.files.at(index);
        const auto entry = run.only.constFind(result.id);
        const std::optional<QSet<TextRange>> ranges =
            entry == run.only.cend() ? std::nullopt : std::optional<QSet<TextRange>>(*entry);
        // Must be known before replaced() is called: the last report destroys the run that `run`
        // refers to. If open documents remain, the run is surely still there.
        const bool more = run.openDone < run.open.size();
        replaced(index, replaceIn(result, ranges, run.matcher, run.replacement));
        if (more && slice.elapsed() >= m_sliceMs) {
            m_turn.start();
            return;
        }
    }
}

// Takes the outcome of one file, from a slice or from the worker's queued calls, so always on the
// replacer's thread and without a lock. No error also covers a file that had nothing to change.
void FindReplacer::replaced(qsizetype index, const std::optional<QString> &error)
{
    if (!m_run)
        return;
    Run &run = *m_run;
    run.errors[index] = error;
    ++run.finished;
    if (run.finished < run.files.size()) {
        emit progressChanged();
        return;
    }
    // Moved out and cleared before the signal, so listeners find no run, and the loop in
    // replaceSlice() ends instead of reading a finished one.
    const Run finished = std::move(*m_run);
    m_run.reset();
    emit progressChanged();
    // Released before the errors are shown, so the new search does not wait for the message. For
    // Replace All there is no position to select at.
    m_find.resumeAfterReplacing(finished.selectAfter);
    QStringList errors;
    for (const std::optional<QString> &line : finished.errors) {
        if (line)
            errors.append(*line);
    }
    if (!errors.isEmpty() && m_host.showProblem) {
        const QString message = errors.size() == 1
                                    ? QStringLiteral("A file couldn\u2019t be changed.")
                                    : QString::number(errors.size()) + QStringLiteral(" files couldn\u2019t be changed.");
        m_host.showProblem(message, errors.join(u'\n'));
    }
}

std::optional<QString> FindReplacer::replaceIn(const FindFileResult &result, const std::optional<QSet<TextRange>> &only,
                                               const TextMatcher &matcher, const QString &replacement)
{
    // The document may have been closed since the run was split up. Its file is then rewritten
    // here on the main thread, without a journal, as the worker's list was fixed at the start.
    const std::shared_ptr<EditorDocument> document = m_find.openDocument(result);
    if (!document)
        return replaceOnDisk(result, only, matcher, replacement, m_find.shownFolder(), nullptr);
    if (EditorSession *session = document->controller().session())
        session->flushPendingChanges();
    // A copy taken after the flush, so the edits' ranges keep referring to the same text while the
    // document changes.
    const QString text = document->text();
    const QList<SearchEdit> edits = matcher.edits(text, replacement, only);
    if (edits.isEmpty())
        return std::nullopt;
    const QString actionName = edits.size() == 1 ? QStringLiteral("Replace") : QStringLiteral("Replace All");
    QList<EditorSession::Replacement> pairs;
    pairs.reserve(edits.size());
    for (const SearchEdit &edit : edits)
        pairs.append({edit.range, edit.replacement});
    CodeEditorController &controller = document->controller();
    if (EditorSession *session = controller.session()) {
        session->replace(pairs, actionName);
    } else {
        // A background script changes in its lasting buffer, so the
        // replace is one undo step there when its tab shows again.
        EditorBuffer *buffer = controller.buffer();
        document->setText(buffer ? buffer->replace(text, pairs, actionName) : TextSearch::apply(edits, text));
        documents()->scheduleAutosave();
        if (m_host.scheduleSyntaxCheck)
            m_host.scheduleSyntaxCheck(document, syntaxCheckDelayMs);
    }
    return std::nullopt;
}

// Static and free of members, so it can run on the worker thread. It returns a line for the user
// on failure and none otherwise, also when the result has no URL or the text yields no edits; in
// those two cases the file is not written at all.
std::optional<QString> FindReplacer::replaceOnDisk(const FindFileResult &result, const std::optional<QSet<TextRange>> &only,
                                                   const TextMatcher &matcher, const QString &replacement,
                                                   const std::optional<QString> &folder, ReplaceJournal *journal)
{
    if (!result.url)
        return std::nullopt;
    const QString path = result.url->toLocalFile();
    // A link in the searched folder may point anywhere, such as into the
    // user's home; only files that really lie in it are rewritten.
    if (folder && !liesInside(path, *folder))
        return quoted(result.title) + QStringLiteral(" lies outside the searched folder and was not changed.");
    const QString unreadable = quoted(result.title) + QStringLiteral(" can\u2019t be read.");
    const std::optional<QByteArray> bytes = SearchableFiles::readBytes(path);
    if (!bytes)
        return unreadable;
    const std::optional<DecodedText> decoded = TextFileCodec::decode(*bytes);
    if (!decoded)
        return unreadable;
    // The matches are worked out again from the text now on disk, which may differ from what was
    // searched.
    const QList<SearchEdit> edits = matcher.edits(decoded->text, replacement, only);
    if (edits.isEmpty())
        return std::nullopt;
    // A file of mixed endings keeps each line's own, as a save does.
    const std::optional<QString> mixed =
        decoded->mixedText
            ? TextSearch::applyKeepingBreaks(edits, decoded->text, *decoded->mixedText, decoded->lineEnding)
            : std::nullopt;
    // Encoded in full before the file is touched, so text that the file's encoding cannot hold is
    // reported and the file stays as it was.
    const std::optional<QByteArray> encoded =
        mixed ? TextFileCodec::encodeAsIs(*mixed, decoded->encoding)
              : TextFileCodec::encode(TextSearch::apply(edits, decoded->text), decoded->encoding, decoded->lineEnding);
    if (!encoded)
        return quoted(result.title) + QStringLiteral(" can\u2019t store the replacement in ")
               + decoded->encoding.displayName() + u'.';
    // Said before the write as well as after: a run that ends between the
    // file taking its new bytes and the record saying so is still told it.
    if (journal)
        journal->writing(path, *encoded);
    const Result<void> written = DocumentStore::write(*encoded, path);
    // A failed write returns before changed(), so the journal has this file announced but not
    // confirmed.
    if (!written)
        return AtomicFile::couldNotSave(result.title, written.error());
    if (journal)
        journal->changed(path);
    return std::nullopt;
}

} // namespace vesk
