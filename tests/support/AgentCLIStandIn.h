#pragma once

// A scripted Claude Code CLI: the test binary run again with
// VESK_TEST_STANDIN=agent_cli. It follows the scenario file named by
// AGENT_CLI_SCENARIO and records each start (its arguments, working folder,
// environment, death signal and configuration file, one JSON line each) in
// AGENT_CLI_RECORD and every line it reads in AGENT_CLI_RECORD + ".stdin".
//
// The scenario is one JSON object:
//   "version":   what `--version` prints ("2.1.400 (Claude Code)" when absent)
//   "start":     output lines written at once
//   "turns":     one object per user line read, in order: "stdout" (lines),
//                "stderr" (text) and "exit" (status: exits after writing)
//   "interrupt": the same for an interrupt request
//   "resumed":   a scenario used instead when started with --resume
// Output lines are JSON values, written compact, one a line.
#include "JSONValue.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::test {

inline void standInWrite(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

inline void standInAppend(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(bytes);
}

// Writes what a scenario step says; returns the exit status it asks for, or -1.
inline int standInStep(const JSONValue &step)
{
    if (const JSONValue::Array *lines = step["stdout"].array()) {
        for (const JSONValue &line : *lines)
            standInWrite(1, line.serialized() + '\n');
    }
    if (const std::optional<QString> text = step["stderr"].string())
        standInWrite(2, text->toUtf8());
    if (const std::optional<qint64> status = step["exit"].toInt())
        return int(*status);
    return -1;
}

inline int agentCLIStandIn(const QStringList &arguments)
{
    QFile scenarioFile(qEnvironmentVariable("AGENT_CLI_SCENARIO"));
    JSONValue scenario;
    if (scenarioFile.open(QIODevice::ReadOnly))
        scenario = JSONValue::parse(scenarioFile.readAll()).value_or(JSONValue());
    if (arguments.contains(QStringLiteral("--version"))) {
        standInWrite(1, scenario["version"].string().value_or(QStringLiteral("2.1.400 (Claude Code)")).toUtf8() + '\n');
        return 0;
    }
    if (arguments.contains(QStringLiteral("--resume")) && scenario["resumed"].object())
        scenario = scenario["resumed"];

    const QString record = qEnvironmentVariable("AGENT_CLI_RECORD");
    JSONValue::Array argv;
    for (const QString &argument : arguments)
        argv << argument;
    int deathSignal = 0;
    ::prctl(PR_GET_PDEATHSIG, &deathSignal);
    JSONValue::Object facts{
        {"argv", argv},
        {"cwd", QDir::currentPath()},
        {"entrypoint", qEnvironmentVariable("CLAUDE_CODE_ENTRYPOINT")},
        {"deathSignal", deathSignal},
        {"pid", qint64(::getpid())},
    };
    const qsizetype at = arguments.indexOf(QStringLiteral("--mcp-config"));
    if (at >= 0 && at + 1 < arguments.size()) {
        const QString config = arguments.at(at + 1);
        QFile file(config);
        if (file.open(QIODevice::ReadOnly))
            facts.insert("config", QString::fromUtf8(file.readAll()));
        struct stat info {};
        if (::stat(QFile::encodeName(config).constData(), &info) == 0)
            facts.insert("configMode", int(info.st_mode & 07777));
        facts.insert("configPath", config);
    }
    standInAppend(record, JSONValue(facts).serialized() + '\n');

    if (const int status = standInStep(JSONValue::object({{"stdout", scenario["start"]}})); status >= 0)
        return status;
    const JSONValue::Array turns = scenario["turns"].array() ? *scenario["turns"].array() : JSONValue::Array();
    qsizetype turn = 0;
    char buffer[1 << 16];
    QByteArray line;
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        line += buffer;
        if (!line.endsWith('\n'))
            continue;
        standInAppend(record + QStringLiteral(".stdin"), line);
        const JSONValue input = JSONValue::parse(line).value_or(JSONValue());
        line.clear();
        int status = -1;
        if (input["type"].string() == u"control_request")
            status = standInStep(scenario["interrupt"]);
        else if (input["type"].string() == u"user" && turn < turns.size())
            status = standInStep(turns.at(turn++));
        if (status >= 0)
            return status;
    }
    return 0;
}

} // namespace vesk::test
