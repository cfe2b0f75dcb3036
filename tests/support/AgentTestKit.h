/*
 * Builds a complete workspace on temporary folders and reads back what its agents' CLI was told.
 * The constructor sets the environment and writes the scenario before it makes the CLI status and
 * the workspace, since the processes started later take both from there. Those processes append to
 * the record files in `folder`, which starts() and inputs() parse anew on each call. rowText() and
 * rows() turn a thread's entries into short strings that a test can compare.
 */
#pragma once

// A workspace whose agents run the scripted CLI (AgentCLIStandIn.h), with
// its own preferences, temporary folder and CLI status.
#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Agents/ClaudeCLI.h"
#include "App/Workspace.h"
#include "App/WorkspaceHooks.h"
#include "Preferences/Preferences.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace vesk::test {

// The order of the fields matters: `preferences` takes its path from `folder`, and the workspace
// holds a plain pointer to `cli`. Destruction runs the other way, so the folders and the
// environment outlast both. The services capture `this`, so the kit has to stay where it was made.
struct AgentTestKit {
    QTemporaryDir folder;
    QTemporaryDir tmp;
    ScopedEnvironment environment;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<ClaudeCLI> cli;
    std::unique_ptr<Workspace> workspace;
    int beeps = 0;
    // Save panels, each answered with none.
    QList<DocumentPlatform::SavePanel> savePanels;

    // `cliPath` empty: the scripted CLI.
    explicit AgentTestKit(const QString &scenario = QStringLiteral("{}"), QString cliPath = QString(),
                          ClaudeCLI::Services cliServices = {}, WorkspaceHooks hooks = {})
    {
        preferences.registerDefaults();
        environment.set("VESK_TEST_STANDIN", QStringLiteral("agent_cli"));
        environment.set("TMPDIR", tmp.path());
        // The scripted CLI adds ".stdin" to this name for its second file, the one inputs() reads.
        environment.set("AGENT_CLI_RECORD", folder.filePath(QStringLiteral("record.jsonl")));
        environment.set("AGENT_CLI_SCENARIO", folder.filePath(QStringLiteral("scenario.json")));
        setScenario(scenario);
        preferences.set(QStringLiteral("claudePath"), cliPath.isEmpty() ? standInProgram() : cliPath);
        // Unless a test brings its own lookup, the login shell is replaced by one that finds
        // nothing, so the result does not depend on the machine.
        if (!cliServices.loginShellLookup)
            cliServices.loginShellLookup = [] { return std::optional<QString>(); };
        cli = std::make_unique<ClaudeCLI>(preferences, cliServices);
        Workspace::Services services;
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        services.claudeCLI = cli.get();
        services.hooks = std::move(hooks);
        services.documentPlatform.beep = [this] { ++beeps; };
        services.documentPlatform.savePanel = [this](const DocumentPlatform::SavePanel &panel, QObject *,
                                                     DocumentPlatform::Chosen chosen) {
            savePanels << panel;
            chosen(std::nullopt);
        };
        // Alerts are answered at once with -1, so no test is left waiting on one.
        services.presenter = [](const WorkspaceAlert &, QObject *, WorkspaceAlert::Answer reply) { reply(-1); };
        workspace = std::make_unique<Workspace>(preferences, services);
    }
    ~AgentTestKit()
    {
        // The conversations have to be told to end first: the wait below takes the disappearance
        // of their configuration files as the sign that they have.
        workspace->shutDown();
        // The conversations' CLIs end before the folders go.
        waitUntil([this] { return configFiles().isEmpty(); }, 5000);
        workspace.reset();
    }

    // Replaces the whole file. The scripted CLI reads it once at its start, so a change reaches
    // only the processes started afterwards.
    void setScenario(const QString &json)
    {
        QFile file(folder.filePath(QStringLiteral("scenario.json")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(json.toUtf8());
    }

    AgentHub &hub() { return workspace->agents(); }

    // Every start of the CLI, oldest first.
    QList<JSONValue> starts() const { return recordedLines(QStringLiteral("record.jsonl")); }
    // The lines the CLI read, over all its starts.
    QList<JSONValue> inputs() const { return recordedLines(QStringLiteral("record.jsonl.stdin")); }
    // The stand-in may be midway through writing a line (a turn with an
    // image is tens of kilobytes): only lines that have ended count.
    QList<JSONValue> recordedLines(const QString &name) const
    {
        QList<JSONValue> lines;
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        // The last part is whatever follows the last line break: "a\nb\nhal" loses "hal", and a
        // file that ends in a line break loses only an empty part. Even an empty file splits into
        // one part, so removeLast() has something to remove.
        QList<QByteArray> parts = file.readAll().split('\n');
        parts.removeLast();
        // A finished line that does not parse still adds a default value, so the number of entries
        // matches the number of lines.
        for (const QByteArray &line : parts) {
            if (!line.isEmpty())
                lines << JSONValue::parse(line).value_or(JSONValue());
        }
        return lines;
    }
    // Looks in the folder that TMPDIR names for this kit, so files of other runs are not counted.
    QStringList configFiles() const
    {
        return QDir(tmp.path()).entryList({QStringLiteral("vesk-mcp-*.json")}, QDir::Files);
    }
};

// A transcript row in one line: "user:Hi", "assistant:Hello",
// "tool:get_data:done:plot 7", "approval:rejected:code", "notice:…",
// "failure:…".
inline QString rowText(const AgentEntry &entry)
{
    if (const auto *user = entry.get<AgentEntry::User>())
        return QStringLiteral("user:") + user->text;
    if (const auto *reply = entry.get<AgentEntry::Assistant>())
        return QStringLiteral("assistant:") + reply->text;
    if (const auto *tool = entry.get<AgentEntry::Tool>()) {
        // Indexed by the enum's number, so the words have to stay in the enum's order; the same
        // holds for `decision` below.
        const char *status[] = {"running", "done", "failed"};
        QString text = QStringLiteral("tool:") + tool->call.name + u':' + QString::fromLatin1(status[int(tool->call.status)]);
        if (tool->call.plotPage)
            text += QStringLiteral(":plot ") + QString::number(*tool->call.plotPage);
        return text;
    }
    if (const auto *card = entry.get<AgentEntry::Approval>()) {
        const char *decision[] = {"pending", "approved", "rejected"};
        return QStringLiteral("approval:") + QString::fromLatin1(decision[int(card->approval.decision)]) + u':'
            + card->approval.code;
    }
    if (const auto *notice = entry.get<AgentEntry::Notice>())
        return QStringLiteral("notice:") + notice->text;
    if (const auto *failure = entry.get<AgentEntry::Failure>())
        return QStringLiteral("failure:") + failure->text;
    // Reached by an entry of none of the kinds above; its text is left out.
    return QStringLiteral("thinking");
}

// Keeps the order of the thread's entries, one string for each.
inline QStringList rows(const AgentThread &thread)
{
    QStringList texts;
    for (const AgentEntry &entry : thread.entries())
        texts << rowText(entry);
    return texts;
}

} // namespace vesk::test
