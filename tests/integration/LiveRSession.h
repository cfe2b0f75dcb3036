/*
 * Runs R behind a callback-based session and gives tests calls that block. The constructor starts
 * the process and waits for it to become idle. run() and ask() then hand work to the session and
 * wait until its callback has stored a result. Events from the session collect in one list, in
 * order of arrival, and payloads() and outputText() read that list afterwards.
 */
#pragma once

// An RSession on the real R with the real kernel, for integration tests.
#include "R/RSession.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

namespace vesk::test {

class LiveRSession {
public:
    explicit LiveRSession(const QString &workingDirectory = QDir::tempPath())
    {
        // Set before start(), so events from R's start are recorded too. The handler captures
        // this, so the object has to stay where it was built.
        session.setOnEvent([this](const SessionEvent &event) { events.append(event); });
        session.start(rExecutable(), workingDirectory, QStringLiteral(":/vesk/kernel.R"), false);
        ready = waitUntil([this] { return session.status() == RSession::Status::idle(); }, 60000);
        EXPECT_TRUE(ready) << "R did not become ready";
    }
    // Shutting down in the destructor body means the event list still exists for whatever the
    // session reports meanwhile.
    ~LiveRSession() { session.shutDown(); }

    ExecResult run(const QString &code, const std::optional<QString> &file = std::nullopt, qint64 line = 1,
                   int timeoutMs = 60000)
    {
        std::optional<ExecResult> result;
        session.enqueueExec(code, ExecOrigin::console(), file, line, nullptr,
                            [&result](const ExecResult &r) { result = r; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, timeoutMs)) << code.toStdString();
        // The result can arrive while the status is still busy. Waiting for "not busy" instead of
        // idle lets R end up in its browser without using up the timeout.
        waitUntil([this] { return session.status() != RSession::Status::busy(); }, timeoutMs);
        // After a timeout the test has already failed, and the caller gets a cancelled result
        // instead of reading an empty optional.
        return result.value_or(ExecResult::cancelled());
    }

    Result<JSONValue> ask(const QString &name, const QList<RArgument> &positional = {},
                          const QList<std::pair<QString, RArgument>> &named = {}, int timeoutMs = 60000)
    {
        std::optional<Result<JSONValue>> reply;
        session.request(name, positional, named, nullptr, [&reply](const Result<JSONValue> &r) { reply = r; });
        EXPECT_TRUE(waitUntil([&] { return reply.has_value(); }, timeoutMs)) << name.toStdString();
        return reply.value_or(Result<JSONValue>(Error{QStringLiteral("no reply")}));
    }

    template <typename T>
    QList<T> payloads() const
    {
        QList<T> out;
        for (const SessionEvent &event : events) {
            // get() yields null for an event of another kind, so only payloads of type T are
            // copied, oldest first.
            if (const T *payload = event.get<T>())
                out.append(*payload);
        }
        return out;
    }

    QString outputText() const
    {
        QString text;
        for (const auto &output : payloads<SessionEvent::Output>())
            text += output.text;
        return text;
    }

    bool waitFor(const RSession::Status &status, int timeoutMs = 30000)
    {
        return waitUntil([&] { return session.status() == status; }, timeoutMs);
    }

    RSession session;
    QList<SessionEvent> events;
    // Stays false when R was not idle within 60 seconds. A constructor cannot use gtest's ASSERT
    // macros, so a test that must stop there checks this itself.
    bool ready = false;
};

} // namespace vesk::test
