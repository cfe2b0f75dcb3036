// The real window's longest stall, seen from outside its process: the
// application itself (build/src/Vesk/vesk) runs on the run's X display
// (xvfb-run with a window manager: openbox), a command typed into its
// console creates, changes or removes 10,000 objects, and this process pings
// the window with _NET_WM_PING every 5 ms. The window answers a ping from its
// main thread, so the longest round trip is the longest the window was kept
// from its events. Each command's window runs from its Return until 2 s
// after R has done its part (a file the command makes says when), which
// covers the listing R sends and the window's work on it. Needs DISPLAY,
// xdotool and R at /usr/bin/R.
#include "BuildPaths.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// One connection to the display: finds the application's window by its
// process id and pings it.
class PingProbe {
public:
    PingProbe()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        m_pid = atom("_NET_WM_PID");
        // A window answers a ping by sending it back to the root window, to
        // whoever selects the root's structure (Qt) or substructure events.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~PingProbe()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    bool connected() const { return m_connection && !xcb_connection_has_error(m_connection); }

    // The top-level window of process `pid` that takes pings.
    std::optional<xcb_window_t> windowOf(uint32_t pid)
    {
        return search(m_root, pid, 0);
    }

    // Milliseconds from a ping to its answer, or nothing within `timeoutMs`.
    std::optional<double> ping(xcb_window_t window, int timeoutMs = 10000)
    {
        const uint32_t serial = ++m_serial;
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_protocols;
        event.data.data32[0] = m_ping;
        event.data.data32[1] = serial;
        event.data.data32[2] = window;
        QElapsedTimer timer;
        timer.start();
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
        while (timer.elapsed() < timeoutMs) {
            if (xcb_generic_event_t *next = waitForEvent(int(timeoutMs - timer.elapsed()))) {
                const bool answer = (next->response_type & 0x7f) == XCB_CLIENT_MESSAGE && [&] {
                    const auto *message = reinterpret_cast<xcb_client_message_event_t *>(next);
                    return message->type == m_protocols && message->data.data32[0] == m_ping
                           && message->data.data32[1] == serial;
                }();
                free(next);
                if (answer)
                    return timer.nsecsElapsed() / 1e6;
            }
        }
        return std::nullopt;
    }

    // Lets `ms` pass, reading and dropping what the display sends.
    void pause(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            if (xcb_generic_event_t *next = waitForEvent(int(ms - timer.elapsed())))
                free(next);
        }
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return found;
    }

    // The window's 32-bit property values.
    std::vector<uint32_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        std::vector<uint32_t> values;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 64), nullptr);
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return values;
    }

    // Shown on the screen: Qt also marks windows it never maps with its
    // process id.
    bool viewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t *reply =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return shown;
    }

    std::optional<xcb_window_t> search(xcb_window_t window, uint32_t pid, int depth)
    {
        const std::vector<uint32_t> owner = property(window, m_pid, XCB_ATOM_CARDINAL);
        if (!owner.empty() && owner.front() == pid && viewable(window)) {
            const std::vector<uint32_t> protocols = property(window, m_protocols, XCB_ATOM_ATOM);
            if (std::find(protocols.begin(), protocols.end(), m_ping) != protocols.end())
                return window;
        }
        if (depth >= 3)
            return std::nullopt;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        std::optional<xcb_window_t> found;
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
                found = search(children[i], pid, depth + 1);
            free(tree);
        }
        return found;
    }

    xcb_generic_event_t *waitForEvent(int timeoutMs)
    {
        if (xcb_generic_event_t *queued = xcb_poll_for_event(m_connection))
            return queued;
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        if (poll(&descriptor, 1, std::max(0, timeoutMs)) <= 0)
            return nullptr;
        return xcb_poll_for_event(m_connection);
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = 0, m_ping = 0, m_pid = 0;
    uint32_t m_serial = 0;
};

// The application on a project folder of its own, with a home of its own.
struct RealWindow {
    QTemporaryDir folder;
    QProcess vesk;
    PingProbe probe;
    xcb_window_t window = 0;
    int marks = 0;

    // False when the window did not show or R did not answer.
    bool start()
    {
        QDir(folder.path()).mkpath(QStringLiteral("home"));
        QDir(folder.path()).mkpath(QStringLiteral("project"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("home/.config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("home/.local/share")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        vesk.setProcessEnvironment(env);
        vesk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        vesk.start(vesk::test::binaryDir() + QStringLiteral("/src/Vesk/vesk"), {folder.filePath(QStringLiteral("project"))});
        if (!probe.connected() || !vesk.waitForStarted())
            return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            if (const std::optional<xcb_window_t> found = probe.windowOf(uint32_t(vesk.processId()))) {
                window = *found;
                break;
            }
            QThread::msleep(100);
        }
        return window && type(QString()).has_value();
    }
    ~RealWindow()
    {
        vesk.terminate();
        if (!vesk.waitForFinished(20000))
            vesk.kill();
        vesk.waitForFinished();
    }

    // Types `code` into the console and presses Return; with the ping
    // probe running from then on, the longest round trip in milliseconds
    // until 2 s after R has run it; nothing when R never did.
    std::optional<double> type(const QString &code)
    {
        const QString mark = folder.filePath(QStringLiteral("done%1").arg(++marks));
        const QString line = (code.isEmpty() ? QString() : code + QStringLiteral("; "))
            + QStringLiteral("invisible(file.create('%1'))").arg(mark);
        const QString id = QString::number(window);
        // The window manager may refuse the activation of a window it
        // already focuses; the keys still go to it.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        for (const QStringList &arguments :
             {QStringList{QStringLiteral("key"), QStringLiteral("alt+2")},
              QStringList{QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), line},
              QStringList{QStringLiteral("key"), QStringLiteral("Return")}}) {
            if (QProcess::execute(QStringLiteral("xdotool"), arguments) != 0)
                return std::nullopt;
        }
        double longest = 0;
        QElapsedTimer timer;
        timer.start();
        std::optional<qint64> doneAt;
        while (!doneAt || timer.elapsed() < *doneAt + 2000) {
            const std::optional<double> trip = probe.ping(window);
            if (!trip)
                return std::nullopt;
            longest = std::max(longest, *trip);
            if (!doneAt && QFile::exists(mark))
                doneAt = timer.elapsed();
            if (timer.elapsed() > 120000)
                return std::nullopt;
            probe.pause(5);
        }
        return longest;
    }

    // The median round trip of `count` pings while nothing runs.
    double idlePing(int count)
    {
        std::vector<double> trips;
        for (int i = 0; i < count; ++i) {
            trips.push_back(probe.ping(window).value_or(0));
            probe.pause(5);
        }
        std::sort(trips.begin(), trips.end());
        return trips[trips.size() / 2];
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_RealWindow_TenThousandObjects_Ping(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display: run under xvfb-run with a window manager");
        return;
    }
    RealWindow real;
    if (!real.start()) {
        state.SkipWithError("the window did not show, or R did not answer");
        return;
    }
    // What starting left to do is done before the first measure.
    real.probe.pause(3000);
    const double idle = real.idlePing(200);
    std::vector<double> create, change, remove;
    for (auto _ : state) {
        const std::optional<double> made = real.type(
            QStringLiteral("local(for (i in 1:10000) assign(sprintf('v%05d', i), i, envir = globalenv()))"));
        const std::optional<double> changed = real.type(
            QStringLiteral("local(for (i in 1:10000) assign(sprintf('v%05d', i), -i, envir = globalenv()))"));
        const std::optional<double> removed = real.type(QStringLiteral("rm(list = ls())"));
        if (!made || !changed || !removed) {
            state.SkipWithError("a ping or a command went unanswered");
            return;
        }
        create.push_back(*made);
        change.push_back(*changed);
        remove.push_back(*removed);
    }
    state.counters["idle_ping_ms"] = idle;
    state.counters["create_stall_ms"] = median(create);
    state.counters["change_stall_ms"] = median(change);
    state.counters["remove_stall_ms"] = median(remove);
    state.counters["worst_stall_ms"] = std::max({*std::max_element(create.begin(), create.end()),
                                                 *std::max_element(change.begin(), change.end()),
                                                 *std::max_element(remove.begin(), remove.end())});
}

} // namespace

BENCHMARK(BM_RealWindow_TenThousandObjects_Ping)->Iterations(5)->Unit(benchmark::kMillisecond);

