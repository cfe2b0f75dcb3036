#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace vesk::test {

namespace {
// A function-local static is built on first use. Registration runs from static initialisers in
// other source files, whose order is not fixed, so a plain global map might not exist yet.
std::map<std::string, StandIn> &standIns()
{
    static std::map<std::string, StandIn> registry;
    return registry;
}
} // namespace

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // One last check after the deadline, since the final round of events may have made the
        // condition true.
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() leaves deleteLater() objects alone here, so their deletion is sent
        // explicitly; otherwise a wait for an object to go away could time out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void pumpEvents(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() returns as soon as nothing is pending, so the sleep keeps the loop from
        // spinning.
        QThread::msleep(1);
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Latest first, so a name set twice gets its first saved value back.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void ScopedEnvironment::set(const char *name, const QString &value)
{
    // Saved before it is overwritten, with nullopt for unset as distinct from set but empty.
    // Setting an unset X to a, then b, saves nullopt and a; undoing them backwards restores a,
    // then unsets X.
    m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    qputenv(name, QFile::encodeName(value));
}

QString dataPath(const QString &name)
{
    return QDir(sourceDir() + u'/' + QLatin1String(testArea()) + QStringLiteral("/data")).filePath(name);
}

QString rExecutable()
{
    QString path = QStandardPaths::findExecutable(QStringLiteral("R"));
    if (path.isEmpty() && QFileInfo(QStringLiteral("/usr/bin/R")).isExecutable())
        path = QStringLiteral("/usr/bin/R");
    // The failure does not stop the test, so callers still receive the empty path.
    if (path.isEmpty())
        ADD_FAILURE() << "R is not installed; run scripts/setup";
    return path;
}

namespace {

// Where Debian's r-cran packages, and so those of scripts/setup, are.
const QString debianSiteLibrary = QStringLiteral("/usr/lib/R/site-library");

// The packages a package's DESCRIPTION says it needs at run time or to
// build against.
QStringList requiredPackages(const QString &package)
{
    QFile file(debianSiteLibrary + u'/' + package + QStringLiteral("/DESCRIPTION"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString field;
    QMap<QString, QString> fields;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // An indented line continues the field above: "Imports: cli (>= 3.4)," followed by "
        // rlang" is joined to "cli (>= 3.4), rlang".
        if (!line.isEmpty() && line[0].isSpace()) {
            fields[field] += u' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        field = colon > 0 ? line.left(colon) : QString();
        if (!field.isEmpty())
            fields[field] = line.mid(colon + 1).trimmed();
    }
    QStringList names;
    for (const char *name : {"Depends", "Imports", "LinkingTo"}) {
        for (const QString &entry : fields.value(QLatin1String(name)).split(u',', Qt::SkipEmptyParts)) {
            const QString trimmed = entry.trimmed();
            qsizetype end = 0;
            // Stops at the first character outside a package name, which drops version limits:
            // "cli (>= 3.4)" gives "cli".
            while (end < trimmed.size() && (trimmed[end].isLetterOrNumber() || trimmed[end] == u'.'))
                ++end;
            if (end > 0)
                names.append(trimmed.left(end));
        }
    }
    return names;
}

} // namespace

void useOwnRLibrary()
{
    // The R packages of scripts/setup.
    QStringList pending = {QStringLiteral("jsonlite"), QStringLiteral("rmarkdown"), QStringLiteral("knitr"),
                           QStringLiteral("tibble"),   QStringLiteral("cli"),       QStringLiteral("testthat"),
                           QStringLiteral("dplyr"),    QStringLiteral("data.table"), QStringLiteral("ggplot2")};
    // Static, so the folder outlives this call and is removed when statics are destroyed at exit.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vesk-test-r-XXXXXX"));
    const QString library = folder.filePath(QStringLiteral("library"));
    // The machine's site file puts the libraries of the machine's own
    // installs (/usr/local/lib/R/site-library) before any R_LIBS_SITE; an
    // empty one of ours stands in for it.
    const QString siteEnvironment = folder.filePath(QStringLiteral("Renviron.site"));
    if (!folder.isValid() || !QDir().mkpath(library) || !QFile(siteEnvironment).open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "No folder for the tests' R library in %s\n", qPrintable(QDir::tempPath()));
        std::exit(1);
    }
    QSet<QString> linked;
    // Follows dependencies of dependencies until none are left. The set of linked names ends
    // cycles and skips packages reached twice.
    while (!pending.isEmpty()) {
        const QString package = pending.takeLast();
        // R itself and its base packages are in R's own library.
        if (linked.contains(package) || !QFileInfo(debianSiteLibrary + u'/' + package).isDir())
            continue;
        linked.insert(package);
        QFile::link(debianSiteLibrary + u'/' + package, library + u'/' + package);
        pending += requiredPackages(package);
    }
    qputenv("R_LIBS_USER", QFile::encodeName(library));
    qputenv("R_LIBS_SITE", QFile::encodeName(library));
    qputenv("R_ENVIRON", QFile::encodeName(siteEnvironment));
    // R searches R_LIBS ahead of the user and site libraries, so an inherited value would let
    // other packages in.
    qunsetenv("R_LIBS");
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString writeShellScript(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("#!/bin/sh\n" + body);
    file.close();
    EXPECT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    return path;
}

// The result only gives VESK_TEST_STANDIN a static to initialise, which makes the call happen
// before main(). A repeated name replaces the earlier body.
bool registerStandIn(const char *name, StandIn body)
{
    standIns()[name] = std::move(body);
    return true;
}

int runStandInIfRequested(int argc, char **argv)
{
    const QByteArray name = qgetenv("VESK_TEST_STANDIN");
    if (name.isEmpty()) {
        // Started by one of its own tests, but not as a stand-in: a probe
        // that outlived its test's environment. Running the tests here would
        // start more of them, each running the tests again.
        if (qEnvironmentVariableIsSet("VESK_TEST_RUNNING"))
            return 127;
        qputenv("VESK_TEST_RUNNING", "1");
        return -1;
    }
    auto it = standIns().find(name.toStdString());
    if (it == standIns().end())
        return 127;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return it->second(arguments);
}

QString standInProgram()
{
    return QCoreApplication::applicationFilePath();
}

QStringList standInEnvironment(const QString &name)
{
    // Works on a copy, so the variable reaches only a child given this list and not the test
    // process itself.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_TEST_STANDIN"), name);
    return env.toStringList();
}

} // namespace vesk::test
