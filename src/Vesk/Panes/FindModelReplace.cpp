/*
 * Opens found matches in the editor and replaces them, one row's or all, in open documents and in
 * closed files. A replacement copies its files' results into m_replaceRun and splits them:
 * documents open in the editor change on the main thread, a slice per event-loop turn, while one
 * task on m_writer rewrites the closed files. Both report to replaced() by file index, and the
 * last report drops the run, starts a fresh search and shows the errors together. As long as a run
 * exists, another is refused.
 */
#include "Panes/FindModel.h"

#include "AtomicFile.h"
#include "Documents/AutosaveStore.h"
#include "Documents/ReplaceJournal.h"
#include "ListText.h"
#include "PathText.h"
#include "Documents/TextFileCodec.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorBuffer.h"
#include "Editor/EditorSession.h"
#include "GuardedContinuation.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "RSyntax/RLineIndex.h"
#include "Search/SearchableFiles.h"
#include "Search/TextSearch.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

namespace vesk {

namespace {

QString quoted(const QString &text)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

QString counted(qint64 count, const char *one, const char *many)
{
    return QLocale().toString(count) + u' ' + QString::fromLatin1(count == 1 ? one : many);
}

// Whether the file, its links resolved, lies inside the folder.
bool liesInside(const QString &path, const QString &folder)
{
    // canonicalFilePath() is empty for a path that does not exist, so a vanished file or folder
    // counts as outside. The slash added to the root keeps /work/site2/a.txt from passing as part
    // of /work/site.
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !real.isEmpty() && !root.isEmpty() && real.startsWith(root + u'/');
}

} // namespace

void FindModel::beep() const
{
    if (DocumentStore *store = documents())
        store->platform().beep();
}

// The document's id goes first, since a script without a file has no URL to be found by. An id
// that matches no script any more falls through to the URL, and a result without one gives null.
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

// A match whose file is not among the results, or a closed file under `onlyIfOpen`, leaves the
// editor as it is. Otherwise the order matters: the document is opened and selected, its session's
// pending changes are flushed, and only then is the text read, since the match is checked against
// it.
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

// Finished is the only status that passes, so a search under way and a replacement in progress
// both refuse a new one. The matcher must be there because the callers dereference it without a
// check of their own.
bool FindModel::canReplace() const
{
    return m_status == Status::finished && m_matcher && !m_results.isEmpty();
}

// Replaces the matches of one row: a file row takes the whole file, a match row just its own
// range. Without an id, with an id that has no row, or when canReplace() refuses, it only beeps.
void FindModel::replace(const std::optional<QString> &id)
{
    const std::optional<FindRow> found = canReplace() && id ? row(*id) : std::nullopt;
    if (!found) {
        beep();
        return;
    }
    const FindFileResult &result = file(*found);
    // Counts the matches ahead of the row, so the search that follows can select what comes next.
    // With files of 3 and 2 matches ahead and the row's match at index 1 of the third file, the
    // position is 3 + 2 + 1 = 6; if the new text does not match itself, the next match has then
    // moved up to 6. For a file row it stays 5.
    qint64 before = 0;
    for (qsizetype i = 0; i < found->file; ++i)
        before += m_results.at(i).matches.size();
    QHash<QString, QSet<TextRange>> only;
    qint64 position = before;
    if (!found->isFile()) {
        only.insert(result.id, {match(*found).match.range});
        position += found->match;
    }
    replace(QStringList{result.id}, only, position, *m_matcher, m_replacement);
}

WorkspaceAlert FindModel::replaceAllAlert() const
{
    WorkspaceAlert alert;
    alert.message = QStringLiteral("Replace ") + counted(m_matchCount, "match", "matches") + QStringLiteral(" in ")
                    + counted(m_results.size(), "file", "files") + u'?';
    QString text = m_replacement.isEmpty()
                       ? quoted(m_query).chopped(1) + QStringLiteral("\u201D is removed")
                       : quoted(m_query) + QStringLiteral(" becomes ") + quoted(m_replacement);
    QStringList names;
    for (qsizetype i = 0; i < std::min<qsizetype>(5, m_results.size()); ++i)
        names.append(quoted(m_results.at(i).title));
    if (m_results.size() > 5)
        names.append(QLocale().toString(qint64(m_results.size() - 5)) + QStringLiteral(" more"));
    text += QStringLiteral(" in ") + ListText::joined(names)
            + QStringLiteral(". Open documents change in the editor, where you can undo; other files are saved "
                             "right away.");
    alert.informativeText = text;
    alert.buttons = {QStringLiteral("Replace All"), QStringLiteral("Cancel")};
    return alert;
}

void FindModel::tellCutShortReplacements(const QString &project)
{
    if (!m_host.showProblem)
        return;
    for (const ReplaceJournal::CutShort &run : ReplaceJournal::takeCutShort(AutosaveStore::replacements(), project)) {
        const WorkspaceAlert alert = cutShortAlert(run);
        m_host.showProblem(alert.message, alert.informativeText);
    }
}

WorkspaceAlert FindModel::cutShortAlert(const ReplaceJournal::CutShort &run)
{
    // Named from the searched folder, which the user knows them by.
    const QString prefix = run.folder.endsWith(u'/') ? run.folder : run.folder + u'/';
    // The prefix ends in a slash, so in the folder /work/site the file /work/site/src/a.txt is
    // named src/a.txt; a path outside the folder is named in full.
    const auto name = [&prefix](const QString &path) {
        return quoted(PathText::displayName(path.startsWith(prefix) ? path.mid(prefix.size()) : path));
    };
    QStringList changed;
    for (const QString &path : run.changed) {
        if (!changed.contains(name(path)))
            changed.append(name(path));
    }
    // With 50 files recorded and 42 changed, 8 are untouched: the text names 30 of the changed
    // ones, adds "12 other files" and says that the other 8 are as they were. At 0 that last
    // sentence is left out.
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

// Replace All also refuses incomplete results, which a single row does not: the question would
// give a count that leaves out matches the search did not list. It needs a way to ask, too, and
// beeps if there is none.
void FindModel::confirmReplaceAll()
{
    if (!canReplace() || isIncomplete() || !documents() || !m_host.present) {
        beep();
        return;
    }
    // What runs is what was confirmed: a search started while the question
    // is up changes the generation, and the answer then only beeps.
    const quint64 generation = m_generation;
    const TextMatcher matcher = *m_matcher;
    const QString replacement = m_replacement;
    QStringList ids;
    for (const FindFileResult &result : std::as_const(m_results))
        ids.append(result.id);
    // Only answer 0 goes on, the place of Replace All among the alert's buttons. The empty `only`
    // sets no limit on the ranges, so every match of the listed files is meant.
    m_host.present(replaceAllAlert(), guarded(this, [this, generation, matcher, replacement, ids](int answer) {
        if (answer != 0)
            return;
        if (m_generation != generation || !canReplace()) {
            beep();
            return;
        }
        replace(ids, {}, std::nullopt, matcher, replacement);
    }));
}

// Starts a run over the results with the given ids. `only` limits a file to the listed ranges; a
// file without an entry is not limited. The call returns while closed files may still be in work,
// so the run is wound up in replaced(), not here.
void FindModel::replace(const QStringList &fileIDs, const QHash<QString, QSet<TextRange>> &only,
                        std::optional<qint64> selectAfter, const TextMatcher &matcher, const QString &replacement)
{
    if (!documents() || m_replaceRun)
        return;
    const QSet<QString> wanted(fileIDs.cbegin(), fileIDs.cend());
    // The results are replaced by the search that follows; work on a copy.
    QList<FindFileResult> files;
    for (const FindFileResult &result : std::as_const(m_results)) {
        if (wanted.contains(result.id))
            files.append(result);
    }
    // The search, its delay timer and the waiting request are all stopped first: the run ends with
    // a search of its own, over the changed files.
    m_runner.cancel();
    m_delay.stop();
    m_pending.reset();
    ReplaceRun run{std::move(files), only, selectAfter, matcher, replacement, {}, {}, 0, 0};
    run.errors.resize(run.files.size());
    struct OnDisk {
        qsizetype index;
        FindFileResult result;
        std::optional<QSet<TextRange>> only;
    };
    QList<OnDisk> closed;
    for (qsizetype i = 0; i < run.files.size(); ++i) {
        const FindFileResult &result = run.files.at(i);
        if (openDocument(result)) {
            run.open.append(i);
            continue;
        }
        const auto entry = only.constFind(result.id);
        closed.append(OnDisk{i, result, entry == only.cend() ? std::nullopt : std::optional<QSet<TextRange>>(*entry)});
    }
    m_replaceRun = std::move(run);
    setStatus(Status::replacing);
    if (!closed.isEmpty()) {
        // A kill midway leaves some files changed and some not: the record
        // names them when the project opens next.
        std::shared_ptr<ReplaceJournal> journal;
        if (m_shownFolder) {
            QStringList paths;
            for (const OnDisk &file : std::as_const(closed)) {
                if (file.result.url)
                    paths.append(file.result.url->toLocalFile());
            }
            journal = ReplaceJournal::begin(AutosaveStore::replacements(), *m_shownFolder, paths);
        }
        // Everything the thread needs goes with it by value. The model
        // waits for it when it goes (its pool does), and an answer still
        // posted then goes with the model.
        FindModel *model = this;
        // The reports are queued to the model's thread, so m_replaceRun is touched there alone and
        // needs no lock.
        m_writer.start([model, closed = std::move(closed), matcher, replacement, folder = m_shownFolder, journal] {
            for (const OnDisk &file : closed) {
                const std::optional<QString> error =
                    replaceOnDisk(file.result, file.only, matcher, replacement, folder, journal.get());
                QMetaObject::invokeMethod(
                    model, [model, index = file.index, error] { model->replaced(index, error); }, Qt::QueuedConnection);
            }
            if (journal)
                journal->finish();
        });
    }
    // Open documents go a slice a turn, so the window paints and answers in
    // between.
    replaceSlice();
}

// Changes at least one open document per turn and yields once the slice is used up. At the default
// of 8 ms, documents that take 3 ms each go three to a turn: after the third, 9 ms have passed and
// the timer is started for the rest.
void FindModel::replaceSlice()
{
    if (!m_replaceRun)
        return;
    if (!documents())
        return;
    QElapsedTimer slice;
    slice.start();
    while (m_replaceRun && m_replaceRun->openDone < m_replaceRun->open.size()) {
        ReplaceRun &run = *m_replaceRun;
        const qsizetype index = run.open.at(run.openDone++);
        const FindFileResult &result = run.files.at(index);
        const auto entry = run.only.constFind(result.id);
        const std::optional<QSet<TextRange>> ranges =
            entry == run.only.cend() ? std::nullopt : std::optional<QSet<TextRange>>(*entry);
        // Worked out before replaced(), which may end the run and leave `run` dangling. When it is
        // true, an open document is still to come, so the run cannot have ended and the timer has
        // work to do.
        const bool more = run.openDone < run.open.size();
        replaced(index, replace(result, ranges, run.matcher, run.replacement));
        if (more && slice.elapsed() >= m_applySliceMs) {
            m_replaceTurn.start();
            return;
        }
    }
}

void FindModel::replaced(qsizetype index, const std::optional<QString> &error)
{
    if (!m_replaceRun)
        return;
    ReplaceRun &run = *m_replaceRun;
    run.errors[index] = error;
    ++run.finished;
    if (run.finished < run.files.size()) {
        emit replaceProgressChanged();
        return;
    }
    // The run is moved out and cleared before anyone is told, so listeners of the signal find no
    // run and a new one can be started. The loop in replaceSlice() stops on the same sign.
    const ReplaceRun finished = std::move(*m_replaceRun);
    m_replaceRun.reset();
    emit replaceProgressChanged();
    m_selectAfterSearch = finished.selectAfter;
    search(0);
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

// Looks the document up again, since it may have been closed after the run was split up; its file
// is then rewritten right here on the main thread, without a journal.
std::optional<QString> FindModel::replace(const FindFileResult &result, const std::optional<QSet<TextRange>> &only,
                                          const TextMatcher &matcher, const QString &replacement)
{
    if (const std::shared_ptr<EditorDocument> document = openDocument(result)) {
        if (EditorSession *session = document->controller().session())
            session->flushPendingChanges();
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

    return replaceOnDisk(result, only, matcher, replacement, m_shownFolder, nullptr);
}

// Rewrites one closed file: read, decode, edit, encode, write. It is static and uses no member, so
// the worker thread can run it. A failure before the write returns a line for the user and leaves
// the file unchanged; a result without a URL or without edits returns none and writes nothing.
std::optional<QString> FindModel::replaceOnDisk(const FindFileResult &result, const std::optional<QSet<TextRange>> &only,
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
    const QList<SearchEdit> edits = matcher.edits(decoded->text, replacement, only);
    if (edits.isEmpty())
        return std::nullopt;
    // A file of mixed endings keeps each line's own, as a save does.
    const std::optional<QString> mixed =
        decoded->mixedText
            ? TextSearch::applyKeepingBreaks(edits, decoded->text, *decoded->mixedText, decoded->lineEnding)
            : std::nullopt;
    const std::optional<QByteArray> encoded =
        mixed ? TextFileCodec::encodeAsIs(*mixed, decoded->encoding)
              : TextFileCodec::encode(TextSearch::apply(edits, decoded->text), decoded->encoding, decoded->lineEnding);
    if (!encoded)
        return quoted(result.title) + QStringLiteral(" can\u2019t store the replacement in ")
               + decoded->encoding.displayName() + u'.';
    const Result<void> written = DocumentStore::write(*encoded, path);
    if (!written)
        return AtomicFile::couldNotSave(result.title, written.error());
    // Reached only after a successful write, so a file whose write failed is not recorded as
    // changed.
    if (journal)
        journal->changed(path);
    return std::nullopt;
}

} // namespace vesk
