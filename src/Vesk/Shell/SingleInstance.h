#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// One running Vesk per user: a later launch hands its paths to the running
// one over a local socket that only this user can reach, and ends. The
// socket lives in the user's runtime folder when that is private to the
// user, else in a private folder of our own under the temporary folder.
//
// The exchange: one line of JSON, {"paths": [absolute paths]}, answered by
// "ok" and a line feed. Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Forwarded {
        // The running instance took the paths.
        delivered,
        // Nobody listens; a stale socket left by a crash was removed.
        noInstance,
        // Something listens but did not answer in time.
        noAnswer,
    };

    // The longest message a launch may send.
    static constexpr qsizetype messageLimit = 1 << 20;

    // Where the socket is; none when no folder private to the user can be had.
    // Each display has its own: a launch on another desktop session starts
    // its own Vesk.
    static std::optional<QString> socketPath();
    // The socket's file name for the environment's display: the Wayland
    // display, else the X display without its screen, else the login
    // session; "vesk.socket" with none of them.
    static QString socketName(const QString &waylandDisplay, const QString &x11Display, const QString &session);
    // Whether `folder` is a directory of this user that nobody else may
    // enter (no symbolic link).
    static bool isPrivateFolder(const QString &folder);

    // Hands the paths to the instance listening at `socketPath`; waits at
    // most `timeoutMs` for its answer (this runs before any window).
    static Forwarded forward(const QString &socketPath, const QStringList &paths, int timeoutMs = 3000);

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Listens at the path; false when it cannot (another instance was
    // quicker). The socket goes when this object does.
    bool listen(const QString &socketPath);
    bool isListening() const { return m_server.isListening(); }

signals:
    // Paths a later launch handed over, in its order; empty when it was
    // started without any.
    void pathsReceived(const QStringList &paths);

private:
    void accept();

    QLocalServer m_server;
};

} // namespace vesk
