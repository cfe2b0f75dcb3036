// The main thread's pause for one debounced save of the hub: 10 changed
// conversations of 500 entries each (the stored cap), next to QSaveFile
// writing the same bytes in the same run; and the save of one streaming
// conversation alone.
#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Agents/ConversationArchive.h"
#include "App/Workspace.h"
#include "Documents/AutosaveStore.h"
#include "Preferences/Preferences.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

using namespace vesk;

namespace {

using Entry = StoredConversation::Entry;

// A working conversation's mix: questions, replies of a few paragraphs, R
// runs with their code and output.
StoredConversation conversation(int number)
{
    StoredConversation stored;
    stored.id = QUuid::createUuid();
    stored.profile = QStringLiteral("analyst");
    stored.title = QStringLiteral("Sales study ") + QString::number(number);
    stored.created = QDateTime::currentDateTimeUtc().addDays(-1);
    // Each conversation's update time is its number in seconds after its creation, so number 3 is
    // stamped 3 s after creation.
    stored.updated = stored.created.addSecs(number);
    stored.sessionID = QStringLiteral("sess-") + QString::number(number);
    const QString paragraph = QStringLiteral(
        "The monthly totals rise through spring and fall back after August; the dip in March comes from two "
        "stores that reported late. ");
    // Every turn adds exactly one entry, so i is also the new entry's index and the loop ends at
    // the cap. Of every four entries one is a question, one a tool run and two are replies.
    for (int i = 0; stored.entries.size() < StoredConversation::maxEntries; ++i) {
        switch (i % 4) {
        case 0: stored.entries << Entry{Entry::User{QStringLiteral("Look at region %1 by month").arg(i), {}}}; break;
        case 1: {
            StoredConversation::ToolCall call;
            call.id = QStringLiteral("toolu_%1").arg(i);
            call.name = QStringLiteral("run_r_code");
            call.input = JSONValue::object(
                {{"code", QStringLiteral("sales |> dplyr::filter(region == %1) |> dplyr::count(month)").arg(i)}});
            call.status = StoredConversation::ToolCall::Status::Done;
            call.result = QStringLiteral("# A tibble: 12 x 2\n   month     n\n   <int> <int>\n") + paragraph.repeated(4);
            stored.entries << Entry{Entry::Tool{call}};
            break;
        }
        // Replies run from 3 to 7 paragraphs: entry 2 gets 3 + 2 = 5 and entry 6 gets 3 + 1 = 4,
        // so the entries differ in size.
        default: stored.entries << Entry{Entry::Assistant{paragraph.repeated(3 + i % 5)}}; break;
        }
    }
    return stored;
}

// A workspace whose hub has opened a session over conversations already on disk. Member order
// matters: folder comes before preferences, whose path lies in it, and key before archive, whose
// directory is built from it.
struct SavingHub {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath("preferences.json")};
    std::unique_ptr<Workspace> workspace;
    // A fresh key gives each instance its own archive directory, so conversations from another run
    // are not mixed in.
    QString key = QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ConversationArchive archive{AutosaveStore::conversations() + u'/' + key};

    explicit SavingHub(int conversations)
    {
        preferences.registerDefaults();
        Workspace::Services services;
        services.historyFolder = folder.filePath("History");
        workspace = std::make_unique<Workspace>(preferences, services);
        QList<StoredConversation> saved;
        for (int i = 0; i < conversations; ++i)
            saved << conversation(i);
        // The archive is filled before beginSession, which is given the same key. A failed write
        // only warns here; debouncedSave checks the number of threads afterwards.
        for (const Result<void> &written : archive.write(saved)) {
            if (!written)
                qWarning("a conversation was not written: %s", qPrintable(written.error().message));
        }
        hub().beginSession(key, true);
    }
    ~SavingHub()
    {
        // The session ends and the workspace goes first, so that anything they still write to the
        // archive is removed with it. The directory is not made under the temporary folder, so it
        // has to be deleted by hand.
        hub().endSession();
        workspace.reset();
        QDir(archive.directory()).removeRecursively();
    }
    AgentHub &hub() { return workspace->agents(); }

    // The saved bytes of the first `count` conversations.
    QList<QByteArray> files(int count)
    {
        // Files are found by thread id, in the hub's thread order. The count must not exceed the
        // number of threads, and a file that cannot be opened is left out of the list.
        QList<QByteArray> all;
        for (int i = 0; i < count; ++i) {
            QFile file(archive.directory() + u'/' + ConversationArchive::fileName(hub().threads().at(i)->id()));
            if (file.open(QIODevice::ReadOnly))
                all << file.readAll();
        }
        return all;
    }
};

// Ms for QSaveFile to write the bytes, one file each, into a folder.
double plainWrites(const QList<QByteArray> &files, const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The names repeat from call to call, so after the first iteration each write replaces an
        // existing file.
        QSaveFile file(folder + QStringLiteral("/%1.json").arg(i));
        if (!file.open(QIODevice::WriteOnly))
            return -1;
        file.write(files.at(i));
        // QSaveFile writes to a temporary file and puts it in place only on commit, so the commit
        // belongs in the measured time.
        file.commit();
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// The hub holds ten conversations in both benchmarks; only the number marked as changed differs,
// and it may not exceed ten.
void debouncedSave(benchmark::State &state, int changed)
{
    SavingHub saving(10);
    // The loops below index the threads by position, so a short list has to stop the benchmark
    // here.
    if (saving.hub().threads().size() != 10) {
        state.SkipWithError("the conversations were not restored");
        return;
    }
    QTemporaryDir plain;
    double totalSave = 0;
    double totalPlain = 0;
    double totalRecord = 0;
    double totalEncode = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < changed; ++i)
            saving.hub().conversationChanged(saving.hub().threads().at(i));
        // What the timer's timeout runs on the main thread.
        QElapsedTimer timer;
        timer.start();
        saving.hub().flushConversations();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // Manual time is in seconds, so a 25 ms flush is recorded as 0.025. Marking the changes,
        // reading the files back and the comparison work below stay out of it.
        state.SetIterationTime(ms / 1000);
        // The same bytes as the conversations just written.
        const QList<QByteArray> files = saving.files(changed);
        // Reset each time, so the counter gives the size of the last save, not a sum.
        bytes = 0;
        for (const QByteArray &file : files)
            bytes += file.size();
        totalSave += ms;
        totalPlain += plainWrites(files, plain.path());
        // Where the pause goes: the records, then their encoding.
        QElapsedTimer part;
        part.start();
        // This repeats the work after the save on the same threads, so the two parts are measured
        // separately and need not add up to save_ms.
        QList<StoredConversation> records;
        for (int i = 0; i < changed; ++i)
            records << saving.hub().threads().at(i)->record();
        totalRecord += double(part.nsecsElapsed()) / 1e6;
        part.restart();
        for (const StoredConversation &record : std::as_const(records))
            benchmark::DoNotOptimize(record.trimmed().encoded());
        totalEncode += double(part.nsecsElapsed()) / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["save_ms"] = totalSave / n;
    state.counters["qsavefile_ms"] = totalPlain / n;
    // A ratio of totals, which equals the ratio of the two means: 40 ms against 20 ms gives 2.
    state.counters["ratio"] = totalSave / totalPlain;
    state.counters["bytes"] = double(bytes);
    state.counters["record_ms"] = totalRecord / n;
    state.counters["encode_ms"] = totalEncode / n;
}

void BM_DebouncedSaveOfTen(benchmark::State &state) { debouncedSave(state, 10); }
void BM_StreamingConversationSave(benchmark::State &state) { debouncedSave(state, 1); }

} // namespace

// Without UseManualTime the library would report its own timing of the whole loop body, including
// the plain writes and the repeated encoding.
BENCHMARK(BM_DebouncedSaveOfTen)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamingConversationSave)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
