// A reply of 2,000 lines with tables and code blocks streamed as 20,000
// deltas into the shown conversation (offscreen), below 200 earlier
// entries, through the scripted CLI of the tests: the main thread's CPU
// time per streamed delta and the longest event-loop stall (a 5 ms
// timer), next to MarkdownBlocks::parse of the reply at the same lengths in the same run.
#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Views/Assistant/EntryView.h"
#include "Agents/MarkdownBlocks.h"
#include "Views/Assistant/MarkdownView.h"
#include "Views/Assistant/ThreadView.h"
#include "Agents/ClaudeCLI.h"
#include "App/Workspace.h"
#include "Preferences/Preferences.h"

#include "../../tests/support/AgentCLIStandIn.h"
#include "../../tests/support/AgentStreamLines.h"
#include "BenchMain.h"
#include "BenchWait.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>
#include <memory>

using namespace vesk;
namespace L = vesk::test::lines;

namespace {

using bench::waitFor;
// How long the benchmark waits for a whole streamed turn before it gives up.
constexpr int waitLimitMs = 600000;

constexpr int replyLines = 2000;
// An upper limit: a text with fewer characters than this is cut into single characters and gives
// fewer deltas.
constexpr int deltaCount = 20000;
constexpr int earlierEntries = 200;

// Paragraphs, a table and an R code block, over and over.
QString makeReply()
{
    // Each group adds 14 lines, so the loop stops after 143 groups with 2,002 lines.
    QStringList lines;
    for (int i = 0; lines.size() < replyLines; ++i) {
        lines << QStringLiteral("Group %1 has **%2 rows**; the `mean` of mpg is %3.").arg(i).arg(10 + i % 7).arg(20.5 + i % 3)
              << QString() << QStringLiteral("| cyl | n | mpg |") << QStringLiteral("|---|---:|---:|");
        for (int r = 0; r < 4; ++r)
            lines << QStringLiteral("| %1 | %2 | %3.%4 |").arg(4 + 2 * (r % 3)).arg(r * 3 + i % 5).arg(15 + r).arg(i % 10);
        lines << QString() << QStringLiteral("```r") << QStringLiteral("fit_%1 <- lm(mpg ~ wt, data = mtcars)").arg(i)
              << QStringLiteral("summary(fit_%1)").arg(i) << QStringLiteral("```") << QString();
    }
    // Cuts the 2,002 lines to exactly 2,000. The two dropped are the last closing fence and the
    // blank line after it, so the reply ends inside an open code block.
    lines.resize(replyLines);
    return lines.join(u'\n');
}

// Cuts the text into at most `deltaCount` pieces that join up to the same text again. The piece
// size is rounded down and the last piece takes whatever is left: 50,000 characters give 19,999
// pieces of 2 and a last one of 10,002. An empty text gives no pieces.
QStringList pieces(const QString &text)
{
    QStringList out;
    const qsizetype size = std::max<qsizetype>(1, text.size() / deltaCount);
    for (qsizetype at = 0; at < text.size() && out.size() < deltaCount; at += size)
        out << text.mid(at, out.size() == deltaCount - 1 ? -1 : size);
    return out;
}

// CPU time used so far by the calling thread alone, without its waits or the work of other
// threads. Only the difference between two calls on the same thread means anything.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The member order matters: `preferences` takes its path from `folder`, and `workspace` is given a
// bare pointer to `cli`, so `cli` is declared first and destroyed after it.
struct Setup {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<ClaudeCLI> cli;
    std::unique_ptr<Workspace> workspace;

    explicit Setup(const QString &self)
    {
        preferences.registerDefaults();
        preferences.set(QStringLiteral("claudePath"), self);
        ClaudeCLI::Services services;
        services.loginShellLookup = [] { return std::optional<QString>(); };
        cli = std::make_unique<ClaudeCLI>(preferences, services);
        Workspace::Services ws;
        ws.historyFolder = folder.filePath(QStringLiteral("History"));
        ws.claudeCLI = cli.get();
        workspace = std::make_unique<Workspace>(preferences, ws);
    }
    ~Setup() { workspace->shutDown(); }
};

// Empty until the `before` hook at the end fills it, which has to happen before a benchmark builds
// its `Setup`.
QString selfPath;

void BM_StreamedReply_ThreadView(benchmark::State &state)
{
    const QString reply = makeReply();
    const QStringList parts = pieces(reply);
    Setup setup(selfPath);
    // The scripted turn: the message's start, one line per delta, then the complete reply once
    // more and the result.
    JSONValue::Array lines{L::messageStart()};
    for (const QString &part : parts)
        lines << L::delta(part);
    lines << L::assistant({L::text(reply)}) << L::result(0.5);
    QFile scenario(setup.folder.filePath(QStringLiteral("scenario.json")));
    scenario.open(QIODevice::WriteOnly);
    scenario.write(JSONValue::object({{"start", JSONValue::array({L::init()})},
                                      {"turns", JSONValue::array({L::turn(lines)})}})
                       .serialized());
    scenario.close();
    // Child processes inherit these variables, so they are set, and the scenario is closed and on
    // disk, before the conversation sends anything.
    qputenv("AGENT_CLI_SCENARIO", scenario.fileName().toLocal8Bit());
    qputenv("AGENT_CLI_RECORD", setup.folder.filePath(QStringLiteral("record.jsonl")).toLocal8Bit());

    double perDelta = 0;
    double stall = 0;
    for (auto _ : state) {
        StoredConversation stored;
        stored.id = QUuid::createUuid();
        stored.profile = AgentProfile::analyst().id;
        stored.title = QStringLiteral("Earlier");
        stored.created = stored.updated = QDateTime::currentDateTimeUtc();
        // Each pass adds a question and its answer, so 100 passes make the 200 entries.
        for (int i = 0; i < earlierEntries / 2; ++i) {
            stored.entries << StoredConversation::Entry{StoredConversation::Entry::User{QStringLiteral("Question %1").arg(i), {}}}
                           << StoredConversation::Entry{StoredConversation::Entry::Assistant{
                                  QStringLiteral("An answer with `code` and **words** number %1.").arg(i)}};
        }
        AgentHub &hub = setup.workspace->agents();
        AgentThread thread(stored, AgentProfile::analyst(), &hub, true);
        // Declared after `thread`, so the view is destroyed first and does not outlive the
        // conversation it shows.
        ThreadView view(*setup.workspace, thread, nullptr);
        view.resize(380, 800);
        view.show();
        waitFor([] { return true; }, waitLimitMs);

        qsizetype applied = 0;
        double cpuAtFirst = 0;
        // The CPU count begins at the first replaced entry, which leaves out starting the CLI and
        // showing the earlier entries.
        QObject::connect(&thread, &AgentThread::entryReplaced, &view, [&](const QUuid &) {
            if (applied++ == 0)
                cpuAtFirst = threadSeconds();
        });
        QElapsedTimer since;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        // Records the whole gap between two ticks, so an idle loop already reads about 5 ms and a
        // handler that blocks for 40 ms reads at least 40. Gaps before the first replaced entry
        // only restart the clock.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (applied > 0)
                stall = std::max(stall, since.nsecsElapsed() / 1e6);
            since.restart();
        });
        since.start();
        ticker.start();
        QElapsedTimer wall;
        // Unlike the CPU count, the wall time covers the send and the wait for the first delta.
        wall.start();
        thread.send(QStringLiteral("Summarise"), {});
        // Done once the row shows the whole reply, every block built.
        const auto shown = [&] {
            const QList<EntryView *> rows = view.rows();
            const MarkdownView *markdown = rows.isEmpty() ? nullptr : rows.last()->reply();
            return markdown && markdown->text() == reply && !markdown->isBuilding();
        };
        // The cheap checks come first: the rows are looked up only once the thread is idle, which
        // keeps that polling out of the CPU figure.
        if (!waitFor([&] { return !thread.isBusy() && applied > 0 && shown(); }, waitLimitMs)) {
            state.SkipWithError("the conversation did not finish");
            return;
        }
        const double cpu = threadSeconds() - cpuAtFirst;
        ticker.stop();
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        // Per delta the CLI streamed: deltas that wait together reach the
        // thread as one, so the rows replaced are fewer.
        perDelta = cpu / double(parts.size()) * 1e6;
        state.counters["replaced_rows"] = double(applied);
        thread.shutDown();
    }
    state.counters["main_thread_us_per_delta"] = perDelta;
    state.counters["longest_stall_ms"] = stall;
}

// The parse of the reply at the lengths the deltas leave it, sampled.
void BM_StreamedReply_Parse(benchmark::State &state)
{
    const QString reply = makeReply();
    const QStringList parts = pieces(reply);
    // The reply's length after each delta, as a running sum of the piece sizes.
    QList<qsizetype> lengths;
    qsizetype length = 0;
    for (const QString &part : parts) {
        length += part.size();
        lengths << length;
    }
    double perParse = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        int parsed = 0;
        // Every 50th length is parsed, 400 of the 20,000, each time from the reply's beginning.
        // The copy made by `left` is part of the measured time.
        for (qsizetype i = 0; i < lengths.size(); i += 50, ++parsed)
            benchmark::DoNotOptimize(MarkdownBlocks::parse(reply.left(lengths[i])));
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        // Overwritten by each iteration, so the counter shows the mean of the last one.
        perParse = seconds / parsed * 1e6;
    }
    state.counters["parse_us_at_delta_lengths"] = perParse;
}

} // namespace

// With manual time, the reported figure is what `SetIterationTime` was given, here the wall time
// of the whole turn.
BENCHMARK(BM_StreamedReply_ThreadView)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamedReply_Parse)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The program is the agent CLI's stand-in too, started by the benchmark
// with VESK_BENCH_STANDIN set.
[[maybe_unused]] static const bool programSet = vesk::bench::setProgram({
    .early =
        [](int argc, char **argv) {
            if (qgetenv("VESK_BENCH_STANDIN") != "agent_cli")
                return -1;
            QStringList arguments;
            for (int i = 1; i < argc; ++i)
                arguments << QString::fromLocal8Bit(argv[i]);
            return vesk::test::agentCLIStandIn(arguments);
        },
    .before =
        [] {
            // `applicationFilePath` needs the application object, so this cannot move into
            // `early`. The variable is set only now, after this process has passed its own check,
            // and reaches the processes it starts.
            selfPath = QCoreApplication::applicationFilePath();
            qputenv("VESK_BENCH_STANDIN", "agent_cli");
        },
});
