/*
 * Registers a set of tools with predictable behaviour on an MCP server and drives that server from
 * a test. Handlers report through shared state: the probe's mutex guards what they store, while
 * its atomic counters can be polled without it. Results arrive through completions, so the helpers
 * that start the server or ask it for a response wait up to 30 seconds for the callback and record
 * a test failure if it does not come. Requests can be built directly as objects and handed to the
 * server without a socket.
 */
#include "MCPTestServer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace vesk::test {

void registerTestTools(MCPServer &server, const std::shared_ptr<ToolProbe> &probe)
{
    const JSONValue schema = JSONValue::object({{"type", "object"}});
    server.registerTool(MCPTool{"echo", QString("Echo"), "Answers its arguments.", schema,
                                JSONValue::object({{"readOnlyHint", true}}),
                                [probe](const JSONValue &arguments, const MCPRequestContext &context,
                                        MCPToolCompletion done) {
                                    {
                                        // The lock ends with this block, so `done` below never
                                        // runs while the probe is held.
                                        std::lock_guard lock(probe->mutex);
                                        probe->lastArguments = arguments;
                                        probe->lastContext = context;
                                    }
                                    // Counted after the arguments and context are stored: a test
                                    // that sees the count rise finds both in place.
                                    ++probe->calls;
                                    done(MCPToolResult::text(arguments.serializedText()));
                                }});
    server.registerTool(MCPTool{"fail", std::nullopt, "Always fails.", schema, std::nullopt,
                                [](const JSONValue &, const MCPRequestContext &, MCPToolCompletion done) {
                                    done(MCPToolResult::error("It failed."));
                                }});
    server.registerTool(MCPTool{"slow", std::nullopt, "Waits until it is cancelled.", schema, std::nullopt,
                                [probe](const JSONValue &, const MCPRequestContext &context, MCPToolCompletion done) {
                                    {
                                        std::lock_guard lock(probe->mutex);
                                        probe->lastSlowCancellation = context.cancellation;
                                    }
                                    // Counted before the observer is registered. A cancel that
                                    // falls in between is not lost, since `onCancel` runs an
                                    // observer at once when the flag is already set.
                                    ++probe->slowStarted;
                                    // The handler returns without answering; the observer keeps
                                    // `probe` and `done` alive until the cancel comes.
                                    context.cancellation->onCancel([probe, done] {
                                        ++probe->slowCancelled;
                                        done(MCPToolResult::text("stopped"));
                                    });
                                }});
    server.registerTool(MCPTool{"picture", std::nullopt, "An image.", schema, std::nullopt,
                                [](const JSONValue &, const MCPRequestContext &, MCPToolCompletion done) {
                                    done(MCPToolResult{{MCPContent::text("plot"), MCPContent::image("PNG", "image/png")},
                                                       false});
                                }});
    // Where two "pair" calls meet; the mutex guards both fields. `arrived` is never reset, so one
    // registration serves one meeting: a third call would find 2 or more and pass straight
    // through.
    struct Meeting {
        std::mutex mutex;
        std::condition_variable changed;
        int arrived = 0;
        bool secondDone = false;
    };
    auto meeting = std::make_shared<Meeting>();
    server.registerTool(MCPTool{
        "pair", std::nullopt, "Meets another call.", schema, std::nullopt,
        [meeting](const JSONValue &arguments, const MCPRequestContext &, MCPToolCompletion done) {
            // Blocks its own worker: both calls can only meet if they run at once.
            std::unique_lock lock(meeting->mutex);
            ++meeting->arrived;
            meeting->changed.notify_all();
            // The wait gives up the mutex, which lets the partner in. The first call sees
            // `arrived` at 1 and sleeps; the second raises it to 2 and goes on at once. With no
            // partner in 30 seconds `met` is false and the answer is "alone".
            const bool met = meeting->changed.wait_for(lock, std::chrono::seconds(30), [&] { return meeting->arrived >= 2; });
            // An `order` without a number counts as 0, and so as the call that answers first.
            const int order = int(arguments["order"].number().value_or(0));
            if (order == 1)
                meeting->changed.wait_for(lock, std::chrono::seconds(30), [&] { return meeting->secondDone; });
            // Released before answering, so the completion does not run under the lock.
            lock.unlock();
            done(MCPToolResult::text(met ? QString("met %1").arg(order) : QString("alone")));
            // Set only after `done` has returned, which is what makes the call with `order` 1
            // answer last. Changing the flag under the mutex keeps the waiter from missing the
            // notification.
            if (order != 1) {
                std::lock_guard relock(meeting->mutex);
                meeting->secondDone = true;
                meeting->changed.notify_all();
            }
        }});
}

// Returns the URL the server reports, or an empty string after a recorded failure. Port 0 leaves
// the choice to the system, so tests do not collide on a fixed port.
QString startServer(MCPServer &server, QObject *context)
{
    std::optional<Result<QString>> outcome;
    server.start(0, context, [&](Result<QString> url) { outcome = std::move(url); });
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 30000));
    if (!outcome || !outcome->has_value()) {
        ADD_FAILURE() << "the server did not start";
        return {};
    }
    return outcome->value();
}

HTTPResponse respondTo(MCPServer &server, const HTTPRequest &request,
                       const std::shared_ptr<MCPCancellation> &cancellation)
{
    // The completion may run on another thread, hence the mutex. The lambda shares ownership, so
    // an answer that comes after the time-out still has somewhere to go.
    auto answer = std::make_shared<std::pair<std::mutex, std::optional<HTTPResponse>>>();
    server.respond(request, cancellation, [answer](HTTPResponse response) {
        std::lock_guard lock(answer->first);
        answer->second = std::move(response);
    });
    const bool answered = waitUntil([&] {
        std::lock_guard lock(answer->first);
        return answer->second.has_value();
    }, 30000);
    EXPECT_TRUE(answered);
    std::lock_guard lock(answer->first);
    // After a time-out the caller gets a default response, with the failure already recorded
    // above.
    return answer->second.value_or(HTTPResponse{});
}

// Builds the request as if already parsed. Header names are stored in lower case, extra ones
// included, so a test may write them in any case.
HTTPRequest post(const QByteArray &body, const QString &token, const QList<QPair<QString, QString>> &headers)
{
    HTTPRequest request{"POST", "/mcp", "HTTP/1.1", {}, body, false};
    request.headers.insert("authorization", "Bearer " + token);
    request.headers.insert("content-length", QString::number(body.size()));
    for (const auto &[name, value] : headers)
        request.headers.insert(name.toLower(), value);
    return request;
}

} // namespace vesk::test
