#pragma once

#include <QString>
#include <QStringList>

namespace vesk {

// What `vesk [PATH…]` asks for: to open its paths (a folder as the project,
// files as documents), its help or its version. Read before the application
// object exists, so that `--help`, `--version` and a mistaken option need
// no display. Qt's own options (`-style`, `-session`, …) are accepted and
// left to Qt; an unknown option is a mistake, never a path.
class CommandLine {
public:
    enum class Request { open, help, version, mistake };

    // What to print, and the status to end with, for every request but open.
    struct Answer {
        int status = 0;
        QString standardOutput;
        QString standardError;
    };

    // `arguments` begin with the program, as argv does.
    static CommandLine read(const QStringList &arguments);

    Request request() const { return m_request; }
    // The paths to open, absolute against the working folder when read; a
    // file URL (what a desktop entry's %U passes) stands for its path.
    const QStringList &paths() const { return m_paths; }
    // URLs of other schemes (a file manager's remote folders): not opened,
    // since only local files can be.
    const QStringList &skipped() const { return m_skipped; }
    // Qt's parser's message for a mistake.
    const QString &mistake() const { return m_mistake; }

    // The help's usage line names the program as the application object
    // does, so it needs one; the version is the application's.
    Answer answer() const;

private:
    Request m_request = Request::open;
    QStringList m_paths;
    QStringList m_skipped;
    QString m_mistake;
};

} // namespace vesk
