#pragma once

#include "BuildPaths.h"

#include <QString>
#include <QStringList>

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>
#include <utility>

namespace vesk::test {

// Pumps the event loop until `done` holds or `timeoutMs` passes; returns
// whether it held.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000);

// Pumps the event loop for `ms` milliseconds.
void pumpEvents(int ms);

// A file of this test area's data folder (tests/<Lib>/<Area>/data).
QString dataPath(const QString &name);

// Environment variables set for a test and put back as they were when it
// ends.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
    ~ScopedEnvironment();
    void set(const char *name, const QString &value);

private:
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// A file's bytes, or "<missing>" when it cannot be read: a failed check
// then says so rather than showing an empty file.
QByteArray fileBytes(const QString &path);

// Writes an executable shell script (the body after "#!/bin/sh"), making
// its folders; returns its path.
QString writeShellScript(const QString &path, const QByteArray &body);

// The installed R executable; the test fails when there is none.
QString rExecutable();

// Points every R this process starts (R_LIBS_USER, R_LIBS_SITE, and an
// empty site file as R_ENVIRON) at a library of its own that holds only the
// packages scripts/setup installs, with what they need: packages the
// machine has beyond those (the user's own, other Debian ones) never change
// what a test sees. The library is removed when the process ends. Called
// by the test mains.
void useOwnRLibrary();

// A stand-in is a function of the test binary that runs instead of the
// tests when the binary is started with VESK_TEST_STANDIN=<name>, so a test
// can start its own executable as a scripted child process.
using StandIn = std::function<int(const QStringList &arguments)>;
bool registerStandIn(const char *name, StandIn body);
// Runs the stand-in named by VESK_TEST_STANDIN, if any; -1 when none is asked
// (and 127 in a test binary that one of its own tests started).
int runStandInIfRequested(int argc, char **argv);
// The program and environment that start stand-in `name`.
QString standInProgram();
QStringList standInEnvironment(const QString &name);

} // namespace vesk::test

#define VESK_CONCAT_INNER(a, b) a##b
#define VESK_CONCAT(a, b) VESK_CONCAT_INNER(a, b)
// VESK_TEST_STANDIN(name) { ... return status; } with `arguments` in scope.
#define VESK_TEST_STANDIN(name)                                                                    \
    static int VESK_CONCAT(vesk_standin_, name)(const QStringList &arguments);                     \
    static const bool VESK_CONCAT(vesk_standin_registered_, name) =                                \
        ::vesk::test::registerStandIn(#name, &VESK_CONCAT(vesk_standin_, name));                   \
    static int VESK_CONCAT(vesk_standin_, name)([[maybe_unused]] const QStringList &arguments)
