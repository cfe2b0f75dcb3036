#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vesk::test {

namespace {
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
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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
    if (path.isEmpty())
        ADD_FAILURE() << "R is not installed; run scripts/setup";
    return path;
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_TEST_STANDIN"), name);
    return env.toStringList();
}

} // namespace vesk::test
