#pragma once

#include "Console/OutputRun.h"
#include "Console/WorkspaceChange.h"
#include "R/ExecOrigin.h"
#include "R/ExecResult.h"
#include "R/RErrorInfo.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <optional>
#include <variant>

namespace vesk {

// The console transcript of one workspace: cells of executions (and of the
// system's own notes and stray output) with what R reported in them. R's
// standard output and standard error are queued and written in batches by
// one short timer, each stream's stretch in a cell kept as a bounded
// OutputRun. Cells hold their items in implicitly shared lists, so copies of
// a cell (the rows of the views) share its storage. Main thread only.
class ConsoleModel : public QObject {
    Q_OBJECT
public:
    enum class Stream { Stdout, Stderr };

    struct Item {
        struct Output { QString text; friend bool operator==(const Output &, const Output &) = default; };
        struct Stderr { QString text; friend bool operator==(const Stderr &, const Stderr &) = default; };
        struct Echo { QString text; friend bool operator==(const Echo &, const Echo &) = default; };
        struct Message { QString text; friend bool operator==(const Message &, const Message &) = default; };
        struct Warning {
            QString text;
            std::optional<QString> call;
            friend bool operator==(const Warning &, const Warning &) = default;
        };
        struct Error { RErrorInfo error; friend bool operator==(const Error &, const Error &) = default; };
        struct Plot { qint64 page = 0; friend bool operator==(const Plot &, const Plot &) = default; };
        struct Note { QString text; friend bool operator==(const Note &, const Note &) = default; };
        // Stands for dropped output chunks and the line feeds they held.
        struct Omitted {
            qint64 lines = 0;
            bool isStderr = false;
            friend bool operator==(const Omitted &, const Omitted &) = default;
        };
        using Kind = std::variant<Output, Stderr, Echo, Message, Warning, Error, Plot, Note, Omitted>;

        QUuid id;
        Kind kind;

        friend bool operator==(const Item &, const Item &) = default;
    };

    struct Cell {
        // Terminated and Crashed: R ended during the run, by a signal or
        // crashing.
        enum class State { Running, Done, Failed, Interrupted, Terminated, Crashed };

        QUuid id;
        // Absent for the system's own cells.
        std::optional<QString> execID;
        ExecOrigin origin = ExecOrigin::system();
        std::optional<QString> code;
        // Shown in place of the code, which the cell then does not keep,
        // for code the window composed to do one thing: "Knit report.Rmd".
        std::optional<QString> title;
        QList<Item> items;
        State state = State::Running;
        QDateTime started;
        std::optional<QDateTime> finished;
        QList<WorkspaceChange> changes;
        // Raised by every change made through the model.
        qint64 revision = 0;

        // Seconds; absent while running.
        std::optional<double> duration() const;

        friend bool operator==(const Cell &, const Cell &) = default;
    };

    static constexpr qsizetype cellLimit = 500;
    static constexpr qsizetype runMaxBytes = 6000;
    static constexpr qsizetype runMaxLines = 200;
    static constexpr qsizetype runMaxChunks = 20;
    static constexpr qint64 heavyBatchBytes = 4000;
    static constexpr int quickFlushMs = 40;
    static constexpr int heavyFlushMs = 120;
    // Pending output of this many UTF-16 units goes into its run at once;
    // the transcript hears of it at the next flush.
    static constexpr qsizetype pendingLimit = 1 << 20;

    explicit ConsoleModel(QObject *parent = nullptr);

    const QList<Cell> &cells() const noexcept { return m_cells; }
    qint64 revision() const noexcept { return m_revision; }

    void begin(const QString &execID, const QString &code, const ExecOrigin &origin);
    // Cells begun with exactly `code` from now on are titled `title`.
    void titleCode(const QString &code, const QString &title);
    // The title cells begun with `code` take; none for code without one.
    std::optional<QString> titleOf(const QString &code) const;
    // Output and standard error are batched; every other kind becomes an
    // item of the running cell at once.
    void append(const Item::Kind &kind);
    // The command of the newest cell; none when that cell is the system's.
    std::optional<QString> newestCommand() const;
    // What a command changed, merged into the chips of the newest cell
    // (when it is a command's) or of the cell of `execID`.
    void attach(const QList<WorkspaceChange> &changes);
    void attach(const QList<WorkspaceChange> &changes, const QString &execID);
    void finish(const QString &execID, const ExecResult &result);
    void note(const QString &text);
    // Closes the last cell when it is a running cell of the system.
    void settle();
    // Pending output is discarded, not written.
    void clear();
    void flush();

    std::optional<RErrorInfo> lastError() const;
    std::optional<QString> lastFailedCode() const;

    // The newest `lastCells` cells as plain text with code and annotations,
    // cut to the newest `maxCharacters` characters.
    QString transcript(qsizetype lastCells, qsizetype maxCharacters);
    // The plain output of one cell, its current version when it still exists.
    QString transcript(const Cell &cell) const;
    static QStringList plainParts(const QList<Item> &items, bool annotated);
    // "… 1,204 lines not shown …" in the user's number format.
    static QString omittedText(qint64 lines);

    // Whether a flush is scheduled, and after how long the next one would be.
    bool isFlushScheduled() const { return m_flushTimer.isActive(); }
    int nextFlushDelay() const;
    qint64 lastBatchBytes() const noexcept { return m_lastBatchBytes; }

signals:
    void cellsChanged();
    void revisionChanged();

private:
    struct Pending {
        Stream stream;
        QString text;
    };
    struct ActiveRun {
        QUuid cellID;
        Stream stream;
        qsizetype firstItem = 0;
        OutputRun output;
    };

    qsizetype runningCellIndex();
    template <typename Change>
    void update(qsizetype index, Change change);
    void bumpRevision();
    void enqueue(Stream stream, const QString &text);
    // Writes the pending output into its runs now, without showing it.
    void absorbPending();
    // Applies output to the run of its stream in the running cell, which
    // the cell's items show only from showRun() on.
    void writeRun(const QString &text, Stream stream);
    // The cell's items from the current run's chunks.
    void showRun();
    void dropPending();

    QList<Cell> m_cells;
    qint64 m_revision = 0;
    QList<Pending> m_pending;
    QTimer m_flushTimer;
    qint64 m_lastBatchBytes = 0;
    std::optional<ActiveRun> m_run;
    // Where the open message line is written, and the item that holds it.
    ConsoleText::Cursor m_messageCursor;
    QUuid m_messageItem;
    QHash<QString, QString> m_titles;
    // The run holds output its cell does not show yet.
    bool m_runUnshown = false;
    // Bytes of the batch written into runs before the flush that shows them.
    qint64 m_absorbedBytes = 0;
};

void PrintTo(const ConsoleModel::Item &item, std::ostream *os);
void PrintTo(ConsoleModel::Cell::State state, std::ostream *os);

} // namespace vesk
