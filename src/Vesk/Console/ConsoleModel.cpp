/*
 * Keeps the console's history as a list of cells, one for each command, note or stretch of output
 * outside a command. Output text is queued by enqueue, absorbed into the active run by writeRun
 * and put into the cell's items by showRun, on a timer or when flush is called. Methods that add
 * other items or change a cell's state flush first, so that text lands in the right cell and in
 * order. Changes to a cell go through update, which raises the revisions that tell listeners to
 * look again.
 */
#include "Console/ConsoleModel.h"

#include "Console/ANSIText.h"
#include "Console/ConsoleText.h"
#include "Console/OutputChunks.h"
#include "Overloaded.h"

#include <QHash>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <ostream>

namespace vesk {

std::optional<double> ConsoleModel::Cell::duration() const
{
    if (!finished)
        return std::nullopt;
    // Milliseconds become seconds: 1500 ms gives 1.5.
    return double(started.msecsTo(*finished)) / 1000.0;
}

ConsoleModel::ConsoleModel(QObject *parent) : QObject(parent)
{
    // Fires once per start: enqueue arms it when output arrives, and flush stops it.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_flushTimer, &QTimer::timeout, this, &ConsoleModel::flush);
}

void ConsoleModel::bumpRevision()
{
    ++m_revision;
    emit cellsChanged();
    emit revisionChanged();
}

// Edits the cell in place, then raises its revision and the model's, even if the change left it as
// it was. The index must be valid.
template <typename Change>
void ConsoleModel::update(qsizetype index, Change change)
{
    Cell &cell = m_cells[index];
    change(cell);
    ++cell.revision;
    bumpRevision();
}

qsizetype ConsoleModel::runningCellIndex()
{
    // Only the last cell can take output. If it is not running, a new cell without an execID is
    // opened for output that belongs to no command. No signal is sent here; that is left to the
    // update that fills the cell.
    if (!m_cells.isEmpty() && m_cells.last().state == Cell::State::Running)
        return m_cells.size() - 1;
    m_run.reset();
    Cell cell;
    cell.id = QUuid::createUuid();
    cell.started = QDateTime::currentDateTimeUtc();
    m_cells.append(std::move(cell));
    return m_cells.size() - 1;
}

void ConsoleModel::begin(const QString &execID, const QString &code, const ExecOrigin &origin)
{
    // Pending output came before this command, so it must reach the earlier cell before a new last
    // cell exists.
    flush();
    if (!m_cells.isEmpty()) {
        const Cell &last = m_cells.last();
        // A running cell with neither a command nor items has nothing to show and is dropped.
        if (last.state == Cell::State::Running && !last.execID && last.items.isEmpty())
            m_cells.removeLast();
    }
    Cell cell;
    cell.id = QUuid::createUuid();
    cell.execID = execID;
    cell.origin = origin;
    cell.title = titleOf(code);
    // Titled code is not kept in the cell, so the transcript prints its title and lastFailedCode
    // has no code to return for it.
    if (!cell.title)
        cell.code = code;
    cell.started = QDateTime::currentDateTimeUtc();
    m_cells.append(std::move(cell));
    // The oldest cells go first: two cells over the limit remove the first two.
    if (m_cells.size() > cellLimit)
        m_cells.remove(0, m_cells.size() - cellLimit);
    bumpRevision();
}

void ConsoleModel::titleCode(const QString &code, const QString &title)
{
    // Titles are found by the exact code text, and must be set before begin, which looks them up
    // once. A second title for the same code replaces the first.
    m_titles.insert(code, title);
}

std::optional<QString> ConsoleModel::titleOf(const QString &code) const
{
    if (const auto titled = m_titles.constFind(code); titled != m_titles.cend())
        return *titled;
    return std::nullopt;
}

void ConsoleModel::append(const Item::Kind &kind)
{
    const auto add = [this, &kind](std::optional<qint64> plotPage) {
        // The flush may open a cell, so the index is taken after it.
        flush();
        const qsizetype index = runningCellIndex();
        if (plotPage) {
            for (const Item &item : m_cells[index].items) {
                const auto *shown = std::get_if<Item::Plot>(&item.kind);
                if (shown && shown->page == *plotPage)
                    return;
            }
        }
        // Ends the output run. Otherwise later output would rewrite the cell from the run's first
        // item on and cut off the item added here.
        m_run.reset();
        update(index, [&](Cell &cell) { cell.items.append(Item{QUuid::createUuid(), kind}); });
    };
    std::visit(Overloaded{
                   [this](const Item::Output &output) { enqueue(Stream::Stdout, output.text); },
                   [this](const Item::Stderr &errors) { enqueue(Stream::Stderr, errors.text); },
                   // A page shows once in a cell, however often R draws it.
                   [&add](const Item::Plot &plot) { add(plot.page); },
                   // message(appendLF = FALSE) leaves R's line open: the next
                   // message goes on it, as R's own console shows them, and a
                   // carriage return goes back over it as in a terminal (cli's
                   // progress bars and status lines).
                   [this](const Item::Message &message) {
                       // Puts earlier output ahead of the message, and settles which item is last
                       // before it is examined.
                       flush();
                       const qsizetype index = runningCellIndex();
                       const QList<Item> &items = m_cells[index].items;
                       const auto *open = items.isEmpty() ? nullptr : std::get_if<Item::Message>(&items.last().kind);
                       // A new item starts unless the last one is a message with an open line. "a"
                       // then "b\n" become one item "ab\n", and a following "c" starts another. A
                       // message with empty text counts as open only if the cursor belongs to it.
                       if (!open || open->text.endsWith(QLatin1Char('\n')) ||
                           (open->text.isEmpty() && items.last().id != m_messageItem)) {
                           m_run.reset();
                           m_messageCursor = ConsoleText::Cursor();
                           m_messageItem = QUuid::createUuid();
                           const QString text = ConsoleText::appending(message.text, QString(), m_messageCursor);
                           update(index, [&](Cell &cell) { cell.items.append(Item{m_messageItem, Item::Message{text}}); });
                           return;
                       }
                       // An open line the cursor is not of is continued from
                       // its end.
                       if (items.last().id != m_messageItem) {
                           m_messageCursor = ConsoleText::Cursor();
                           m_messageItem = items.last().id;
                       }
                       update(index, [&](Cell &cell) {
                           QString &text = std::get<Item::Message>(cell.items.last().kind).text;
                           text = ConsoleText::appending(message.text, std::move(text), m_messageCursor);
                       });
                   },
                   [&add](const OneOf<Item::Echo, Item::Warning, Item::Error, Item::Note, Item::Omitted> auto &) {
                       add(std::nullopt);
                   },
               },
               kind);
}

std::optional<QString> ConsoleModel::newestCommand() const
{
    // The last cell may be a note or output outside a command, and then there is no ID.
    return m_cells.isEmpty() ? std::nullopt : m_cells.last().execID;
}

void ConsoleModel::attach(const QList<WorkspaceChange> &changes)
{
    if (const std::optional<QString> command = newestCommand())
        attach(changes, *command);
}

void ConsoleModel::attach(const QList<WorkspaceChange> &changes, const QString &execID)
{
    // Shows pending output before the search, since the flush can add a cell.
    flush();
    if (changes.isEmpty())
        return;
    qsizetype index = m_cells.size() - 1;
    // Searches from the newest cell back. Changes for a command no longer listed are dropped.
    while (index >= 0 && m_cells[index].execID != execID)
        --index;
    if (index < 0)
        return;
    // The command's first changes are its chip as they are: one listing's
    // changes name each object once.
    if (m_cells[index].changes.isEmpty()) {
        update(index, [&](Cell &cell) { cell.changes = changes; });
        return;
    }
    // Found by name through an index, and erased by a mark, so that a
    // command that touched thousands of objects costs no square of them.
    QList<WorkspaceChange> merged = m_cells[index].changes;
    // Maps a name to its index in merged. If a name is listed twice, the first entry is the one
    // later changes meet.
    QHash<QString, qsizetype> position;
    position.reserve(merged.size() + changes.size());
    for (qsizetype i = 0; i < merged.size(); ++i) {
        if (!position.contains(merged[i].name))
            position.insert(merged[i].name, i);
    }
    QList<bool> erased(merged.size(), false);
    bool anyErased = false;
    for (const WorkspaceChange &change : changes) {
        const auto found = position.find(change.name);
        if (found == position.end()) {
            // The size is read before the append, so it is the index the new entry is about to
            // get. The erased list grows along with merged to keep their indexes equal.
            position.insert(change.name, merged.size());
            merged.append(change);
            erased.append(false);
            continue;
        }
        WorkspaceChange &listed = merged[*found];
        // The merged entry tells the command's net effect. Added then removed leaves nothing;
        // added then changed otherwise stays Added with the newer detail; in other cases the later
        // change replaces the earlier one, so removed then added reads Added.
        if (listed.kind != WorkspaceChange::Kind::Added) {
            listed = change;
        } else if (change.kind == WorkspaceChange::Kind::Removed) {
            erased[*found] = true;
            anyErased = true;
            // Forgetting the name lets a later change of the same object be appended as a new
            // entry, not written into the erased one.
            position.erase(found);
        } else {
            listed.detail = change.detail;
        }
    }
    if (anyErased) {
        // Closes the gaps while keeping the order: with the second of three entries erased, the
        // third moves to index 1 and the list shrinks to 2.
        qsizetype kept = 0;
        for (qsizetype i = 0; i < merged.size(); ++i) {
            if (!erased[i])
                merged[kept++] = std::move(merged[i]);
        }
        merged.resize(kept);
    }
    update(index, [&](Cell &cell) { cell.changes = std::move(merged); });
}

void ConsoleModel::finish(const QString &execID, const ExecResult &result)
{
    // Must come before the state changes: once the last cell is not running, pending output would
    // open a new cell instead of ending up in this one.
    flush();
    for (qsizetype i = m_cells.size() - 1; i >= 0; --i) {
        // Found by ID, not by position, because a note may have been added after the command. An
        // unknown ID changes nothing.
        if (m_cells[i].execID != execID)
            continue;
        update(i, [&](Cell &cell) {
            cell.finished = QDateTime::currentDateTimeUtc();
            using End = ExecResult::REnd;
            // The first match wins, so the end of R itself outranks an interrupt, and an interrupt
            // outranks an error: a result with both interrupted and error set reads Interrupted.
            cell.state = result.rEnded == End::Crashed    ? Cell::State::Crashed
                         : result.rEnded == End::Terminated ? Cell::State::Terminated
                         : result.interrupted               ? Cell::State::Interrupted
                         : result.error                     ? Cell::State::Failed
                                                            : Cell::State::Done;
        });
        return;
    }
}

void ConsoleModel::note(const QString &text)
{
    // Closes a running cell that has no command. A command's cell is left running for finish.
    settle();
    m_run.reset();
    Cell cell;
    cell.id = QUuid::createUuid();
    cell.items.append(Item{QUuid::createUuid(), Item::Note{text}});
    cell.state = Cell::State::Done;
    cell.started = QDateTime::currentDateTimeUtc();
    // The same instant for both, so a note's duration is zero.
    cell.finished = cell.started;
    m_cells.append(std::move(cell));
    bumpRevision();
}

void ConsoleModel::settle()
{
    // This can itself open the cell that is then settled, when the pending text belonged to no
    // command.
    flush();
    if (m_cells.isEmpty())
        return;
    const Cell &last = m_cells.last();
    if (last.state != Cell::State::Running || last.execID)
        return;
    update(m_cells.size() - 1, [](Cell &cell) {
        cell.state = Cell::State::Done;
        cell.finished = QDateTime::currentDateTimeUtc();
    });
}

void ConsoleModel::clear()
{
    // Without this, the timer would later write the dropped text into a new cell.
    dropPending();
    m_cells.clear();
    bumpRevision();
}

void ConsoleModel::dropPending()
{
    m_flushTimer.stop();
    // Queue, run, unshown mark and byte count are reset together. A mark left set would make the
    // next flush try to show a run that is gone.
    m_pending.clear();
    m_run.reset();
    m_runUnshown = false;
    m_absorbedBytes = 0;
}

int ConsoleModel::nextFlushDelay() const
{
    // The size of the last batch decides: after a heavy one the next flush waits heavyFlushMs,
    // otherwise quickFlushMs.
    return m_lastBatchBytes >= heavyBatchBytes ? heavyFlushMs : quickFlushMs;
}

void ConsoleModel::enqueue(Stream stream, const QString &text)
{
    if (text.isEmpty())
        return;
    // A line of millions of characters goes into its run as it comes, a
    // share at a time: the run keeps only its ends, so a share costs little
    // and the pending text stays small. The transcript hears of it at the
    // next flush, as of any output. Pending text goes before a piece would
    // take it past the limit, and long pending text has room for the limit
    // at once: grown by doubling, each growth copied it again (20 ms in one
    // turn for a line of ten million characters).
    bool joins = !m_pending.isEmpty() && m_pending.last().stream == stream;
    // With 10 characters of room left, a piece of 20 sends the pending text into the run first and
    // then starts an entry of its own.
    if (joins && m_pending.last().text.size() + text.size() > pendingLimit) {
        absorbPending();
        joins = false;
    }
    if (joins) {
        QString &pending = m_pending.last().text;
        if (pending.size() + text.size() > pendingLimit / 16 && pending.capacity() < pendingLimit)
            pending.reserve(pendingLimit);
        pending += text;
    } else {
        // One entry per stretch of a stream, so output, errors, output make three entries and keep
        // their order.
        m_pending.append(Pending{stream, text});
    }
    // Catches a single piece that reaches the limit by itself.
    if (m_pending.last().text.size() >= pendingLimit)
        absorbPending();
    // A running timer is not restarted, so steady output cannot keep putting the flush off. It is
    // also started when the text was just absorbed, because the run still has to be shown.
    if (!m_flushTimer.isActive())
        m_flushTimer.start(nextFlushDelay());
}

void ConsoleModel::absorbPending()
{
    const QList<Pending> batch = std::exchange(m_pending, {});
    for (const Pending &entry : batch) {
        // Adds up over several absorptions until flush takes the total as the batch size.
        m_absorbedBytes += OutputChunks::utf8Size(entry.text);
        writeRun(entry.text, entry.stream);
    }
}

void ConsoleModel::flush()
{
    m_flushTimer.stop();
    // Text absorbed early leaves the queue empty but the run unshown, so both are checked. With
    // nothing to do, the batch size falls to zero and the next output gets the quick delay.
    if (m_pending.isEmpty() && !m_runUnshown) {
        m_lastBatchBytes = 0;
        return;
    }
    absorbPending();
    m_lastBatchBytes = std::exchange(m_absorbedBytes, 0);
    if (m_runUnshown)
        showRun();
}

void ConsoleModel::writeRun(const QString &text, Stream stream)
{
    const qsizetype index = runningCellIndex();
    const Cell &cell = m_cells[index];
    // The run goes on only in the same cell and stream, and while the items before it are still
    // there.
    if (!m_run || m_run->cellID != cell.id || m_run->stream != stream || cell.items.size() < m_run->firstItem) {
        // The run that ends is shown as it stands before the next starts.
        if (m_runUnshown)
            showRun();
        // The item count is read after the previous run was shown, so the new run's first item
        // comes after all of that run's items.
        m_run = ActiveRun{cell.id, stream, cell.items.size(), OutputRun(runMaxBytes, runMaxLines, runMaxChunks)};
    }
    m_run->output.write(text);
    m_runUnshown = true;
}

void ConsoleModel::showRun()
{
    m_runUnshown = false;
    if (!m_run)
        return;
    qsizetype index = m_cells.size() - 1;
    // The run's cell may have been removed from the list, and then there is nothing to show it in.
    while (index >= 0 && m_cells[index].id != m_run->cellID)
        --index;
    if (index < 0)
        return;
    const bool isStderr = m_run->stream == Stream::Stderr;
    QList<Item> items;
    const QList<OutputRun::Chunk> &chunks = m_run->output.chunks();
    items.reserve(chunks.size() + 1);
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        const OutputRun::Chunk &chunk = chunks[i];
        // Chunk IDs are reused as item IDs, so a chunk shown again keeps its identity.
        items.append(isStderr ? Item{chunk.id, Item::Stderr{chunk.text}} : Item{chunk.id, Item::Output{chunk.text}});
        // The marker goes after the first chunk, where text was left out: first chunk, marker,
        // then the remaining chunks.
        if (i == 0 && m_run->output.omittedChunks() >= 1)
            items.append(Item{m_run->output.markerID(), Item::Omitted{m_run->output.omittedLines(), isStderr}});
    }
    const qsizetype first = m_run->firstItem;
    update(index, [&](Cell &target) {
        // The run's items are replaced as a whole. With a first item of 2 in a cell of 5 items,
        // items 0 and 1 stay and the rest is rebuilt from the run.
        target.items.resize(first);
        target.items.append(items);
    });
}

std::optional<RErrorInfo> ConsoleModel::lastError() const
{
    // Goes from the newest cell back, but forward within a cell, so a cell with two errors gives
    // its first.
    for (qsizetype i = m_cells.size() - 1; i >= 0; --i) {
        for (const Item &item : m_cells[i].items) {
            if (const auto *error = std::get_if<Item::Error>(&item.kind))
                return error->error;
        }
    }
    return std::nullopt;
}

std::optional<QString> ConsoleModel::lastFailedCode() const
{
    for (qsizetype i = m_cells.size() - 1; i >= 0; --i) {
        for (const Item &item : m_cells[i].items) {
            if (std::holds_alternative<Item::Error>(item.kind))
                return m_cells[i].code;
        }
    }
    return std::nullopt;
}

namespace {

bool isNewline(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029: return true;
    default: return false;
    }
}

QString trimNewlines(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Only line breaks go, so spaces at the ends stay: "\n a\n" gives " a". Text of nothing but
    // line breaks gives an empty string.
    while (start < end && isNewline(text[start]))
        ++start;
    while (end > start && isNewline(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Grapheme boundaries of `text`, in order, with 0 and the length included.
QList<qsizetype> graphemeBoundaries(const QString &text)
{
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder returns -1 past the end. An "e" with a combining accent followed by "x" gives 0,
    // 2, 3.
    for (qsizetype at = 0; at != -1; at = finder.toNextBoundary())
        boundaries.append(at);
    if (boundaries.isEmpty() || boundaries.last() != text.size())
        boundaries.append(text.size());
    return boundaries;
}

} // namespace

QString ConsoleModel::transcript(qsizetype lastCells, qsizetype maxCharacters)
{
    // Brings in output still waiting for the timer.
    flush();
    // Negative limits count as zero.
    lastCells = std::max<qsizetype>(0, lastCells);
    maxCharacters = std::max<qsizetype>(0, maxCharacters);
    QStringList pieces;
    // With 10 cells and lastCells 3, this starts at index 7; with fewer cells than asked for, at
    // 0.
    for (qsizetype i = std::max<qsizetype>(0, m_cells.size() - lastCells); i < m_cells.size(); ++i) {
        const Cell &cell = m_cells[i];
        if (cell.code) {
            QString code = *cell.code;
            // Continuation lines get R's "+ " prompt.
            code.replace(QLatin1Char('\n'), QStringLiteral("\n+ "));
            pieces.append(QStringLiteral("> ") + code);
        } else if (cell.title) {
            pieces.append(QStringLiteral("# ") + *cell.title);
        }
        for (const QString &part : plainParts(cell.items, true))
            pieces.append(trimNewlines(part));
    }
    const QString result = pieces.join(QLatin1Char('\n'));
    // Each boundary after the first ends one character.
    const QList<qsizetype> boundaries = graphemeBoundaries(result);
    const qsizetype characters = boundaries.size() - 1;
    if (characters <= maxCharacters)
        return result;
    // Keeps the end of the text. With 10 characters and a limit of 4, the cut is at boundary 6.
    // The ellipsis comes on top of the limit, and cutting at a boundary never splits a character.
    return QStringLiteral("\u2026") + result.mid(boundaries[characters - maxCharacters]);
}

QString ConsoleModel::transcript(const Cell &cell) const
{
    // The caller may hold an older copy, so the listed cell with the same ID is preferred. The
    // copy is used only when that cell is gone.
    const auto current = std::find_if(m_cells.begin(), m_cells.end(), [&](const Cell &c) { return c.id == cell.id; });
    const Cell &source = current != m_cells.end() ? *current : cell;
    return plainParts(source.items, false).join(QLatin1Char('\n'));
}

QStringList ConsoleModel::plainParts(const QList<Item> &items, bool annotated)
{
    enum class Last { Other, Stdout, Stderr };
    QStringList parts;
    Last last = Last::Other;
    const auto addOutput = [&](const QString &text, Last stream) {
        const QString stripped = ANSIText::strip(text);
        // Neighbouring chunks of one stream are joined with nothing between them, because the
        // callers put a line break between parts and would otherwise break a line that spans two
        // chunks.
        if (last == stream && !parts.isEmpty())
            parts.last() += stripped;
        else
            parts.append(stripped);
        last = stream;
    };
    const auto add = [&](const QString &part) {
        parts.append(part);
        last = Last::Other;
    };
    for (const Item &item : items) {
        std::visit(Overloaded{
                       [&](const Item::Output &output) { addOutput(output.text, Last::Stdout); },
                       [&](const Item::Stderr &errors) { addOutput(errors.text, Last::Stderr); },
                       [&](const Item::Echo &echo) { add(echo.text); },
                       [&](const Item::Message &message) { add(ANSIText::strip(message.text)); },
                       [&](const Item::Warning &warning) {
                           QString part = QStringLiteral("Warning");
                           if (warning.call)
                               part += QStringLiteral(" in ") + *warning.call;
                           add(part + QStringLiteral(": ") + ANSIText::strip(warning.text));
                       },
                       [&](const Item::Error &error) {
                           QString part = QStringLiteral("Error");
                           if (error.error.call)
                               part += QStringLiteral(" in ") + *error.error.call;
                           add(part + QStringLiteral(": ") + error.error.message);
                       },
                       [&](const Item::Plot &plot) {
                           // A plot ends the joining even when it is not printed, so output before
                           // and after it stays in separate parts.
                           last = Last::Other;
                           if (annotated)
                               parts.append(QStringLiteral("[plot ") + QString::number(plot.page) + QLatin1Char(']'));
                       },
                       [&](const Item::Note &note) {
                           last = Last::Other;
                           if (annotated)
                               parts.append(QStringLiteral("# ") + note.text);
                       },
                       [&](const Item::Omitted &omitted) { add(omittedText(omitted.lines)); },
                   },
                   item.kind);
    }
    return parts;
}

QString ConsoleModel::omittedText(qint64 lines)
{
    // The number follows the default locale's grouping, and only a count of 1 drops the "s".
    return QStringLiteral("\u2026 ") + QLocale().toString(lines) + QStringLiteral(" line") +
           (lines == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" not shown \u2026");
}

void PrintTo(const ConsoleModel::Item &item, std::ostream *os)
{
    using Item = ConsoleModel::Item;
    *os << std::visit(Overloaded{
                          [](const Item::Output &) { return "output"; },
                          [](const Item::Stderr &) { return "stderr"; },
                          [](const Item::Echo &) { return "echo"; },
                          [](const Item::Message &) { return "message"; },
                          [](const Item::Warning &) { return "warning"; },
                          [](const Item::Error &) { return "error"; },
                          [](const Item::Plot &) { return "plot"; },
                          [](const Item::Note &) { return "note"; },
                          [](const Item::Omitted &) { return "omitted"; },
                      },
                      item.kind)
        << "(";
    // Annotated, so that plots and notes have text to print too.
    const QStringList parts = ConsoleModel::plainParts({item}, true);
    if (!parts.isEmpty())
        *os << parts.first().toStdString();
    *os << ")";
}

void PrintTo(ConsoleModel::Cell::State state, std::ostream *os)
{
    switch (state) {
    case ConsoleModel::Cell::State::Running: *os << "running"; break;
    case ConsoleModel::Cell::State::Done: *os << "done"; break;
    case ConsoleModel::Cell::State::Failed: *os << "failed"; break;
    case ConsoleModel::Cell::State::Interrupted: *os << "interrupted"; break;
    case ConsoleModel::Cell::State::Terminated: *os << "terminated"; break;
    case ConsoleModel::Cell::State::Crashed: *os << "crashed"; break;
    }
}

} // namespace vesk
