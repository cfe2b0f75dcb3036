#pragma once

// R as a user runs it in a UTF-8 terminal (TERM=xterm-256color), on a
// pseudo-terminal of its own, and the screen such a terminal shows for what
// R wrote: what the console's text is held against.
#include "R/RProcess.h"

#include "TestSupport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vesk::test {

// The cells of a terminal `columns` wide after the text written to it: each
// character is one cell (the symbols R's packages print are one cell wide);
// carriage returns, line feeds, backspaces, tabs (to the next multiple of
// eight), cursor moves and erasing act as in xterm, writing past the last
// column wraps as xterm does, and styles, hyperlinks and modes are dropped.
class TerminalScreen {
public:
    explicit TerminalScreen(int columns) : m_columns(columns) {}

    void write(const QString &text)
    {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype i = 0;
        while (i < text.size()) {
            const QChar c = text[i];
            if (c == u'\x1b') {
                i = escape(text, i);
                continue;
            }
            if (c == u'\r') {
                m_col = 0;
                m_wrap = false;
            } else if (c == u'\n') {
                ++m_row;
                m_wrap = false;
            } else if (c == u'\b') {
                m_col = std::max(0, m_col - 1);
                m_wrap = false;
            } else if (c == u'\t') {
                m_col = std::min(m_columns - 1, (m_col / 8 + 1) * 8);
            } else if (c.unicode() >= 0x20 && c.unicode() != 0x7F) {
                finder.setPosition(i);
                qsizetype end = finder.toNextBoundary();
                if (end <= i)
                    end = i + 1;
                put(text.mid(i, end - i));
                i = end;
                continue;
            }
            ++i;
        }
    }

    // The rows, without their trailing spaces or the empty rows at the end.
    QStringList lines() const
    {
        QStringList out;
        for (const QStringList &row : m_cells) {
            QString line = row.join(QString());
            while (line.endsWith(u' '))
                line.chop(1);
            out.append(line);
        }
        while (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }

private:
    QStringList &row(int index)
    {
        while (m_cells.size() <= index)
            m_cells.append(QStringList());
        return m_cells[index];
    }
    void put(const QString &character)
    {
        if (m_wrap) {
            m_col = 0;
            ++m_row;
            m_wrap = false;
        }
        QStringList &cells = row(m_row);
        while (cells.size() <= m_col)
            cells.append(QStringLiteral(" "));
        cells[m_col] = character;
        if (m_col == m_columns - 1)
            m_wrap = true;
        else
            ++m_col;
    }
    void erase(int mode)
    {
        QStringList &cells = row(m_row);
        for (int k = 0; k < cells.size(); ++k) {
            if (mode == 2 || (mode == 0 && k >= m_col) || (mode == 1 && k <= m_col))
                cells[k] = QStringLiteral(" ");
        }
    }
    // Acts on the escape sequence at `i` and returns where it ends.
    qsizetype escape(const QString &text, qsizetype i)
    {
        if (i + 1 >= text.size())
            return text.size();
        const QChar kind = text[i + 1];
        if (kind == u']') {
            // An operating system command (a hyperlink), to BEL or ST.
            for (qsizetype j = i + 2; j < text.size(); ++j) {
                if (text[j] == u'\a')
                    return j + 1;
                if (text[j] == u'\x1b' && j + 1 < text.size() && text[j + 1] == u'\\')
                    return j + 2;
            }
            return text.size();
        }
        if (kind != u'[')
            return i + 2;
        qsizetype j = i + 2;
        while (j < text.size() && text[j].unicode() >= 0x30 && text[j].unicode() <= 0x3F)
            ++j;
        const QString parameters = text.mid(i + 2, j - i - 2);
        while (j < text.size() && text[j].unicode() >= 0x20 && text[j].unicode() <= 0x2F)
            ++j;
        if (j >= text.size())
            return text.size();
        const QChar final = text[j];
        if (parameters.startsWith(u'?'))
            return j + 1;
        const QStringList parts = parameters.split(u';');
        const auto number = [&](int index, int fallback) {
            bool ok = false;
            const int value = index < parts.size() ? parts[index].toInt(&ok) : 0;
            return ok && value > 0 ? value : fallback;
        };
        switch (final.unicode()) {
        case 'K': erase(number(0, 0)); break;
        case 'A': m_row = std::max(0, m_row - number(0, 1)); m_wrap = false; break;
        case 'B': m_row += number(0, 1); m_wrap = false; break;
        case 'C': m_col = std::min(m_columns - 1, m_col + number(0, 1)); m_wrap = false; break;
        case 'D': m_col = std::max(0, m_col - number(0, 1)); m_wrap = false; break;
        case 'G': m_col = std::min(m_columns, number(0, 1)) - 1; m_wrap = false; break;
        default: break;
        }
        return j + 1;
    }

    int m_columns;
    QList<QStringList> m_cells;
    int m_row = 0;
    int m_col = 0;
    // The last column was written: the next character starts a new row.
    bool m_wrap = false;
};

// What R writes to a terminal `columns` wide for `code`, read from its
// standard input as at R's prompt (without the prompts and the echo): R's
// standard output and standard error both on the terminal, in the
// environment Vesk gives R but with the terminal's TERM and size.
inline QString writtenInTerminal(const QString &code, int columns)
{
    QProcessEnvironment environment = RProcess::environment({});
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    for (const char *name : {"COLUMNS", "LINES", "R_CLI_NUM_COLORS", "VESK_KERNEL_TOKEN"})
        environment.remove(QString::fromLatin1(name));
    std::vector<std::string> variables;
    for (const QString &entry : environment.toStringList())
        variables.push_back(entry.toStdString());
    std::vector<char *> envp;
    for (std::string &entry : variables)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string program = rExecutable().toStdString();
    std::vector<std::string> arguments{program, "--no-readline", "--interactive", "--no-echo", "--no-save",
                                       "--no-restore", "--quiet", "--no-init-file"};
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int input[2];
    if (pipe(input) != 0)
        return QStringLiteral("(no pipe)");
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 60;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0)
        return QStringLiteral("(no pseudo-terminal)");
    if (child == 0) {
        // R's input is a pipe, as a script fed to its prompt; what it writes
        // goes to the terminal.
        dup2(input[0], STDIN_FILENO);
        close(input[0]);
        close(input[1]);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(input[0]);
    const QByteArray source = code.toUtf8() + "\n";
    for (qsizetype sent = 0; sent < source.size();) {
        const ssize_t n = ::write(input[1], source.constData() + sent, size_t(source.size() - sent));
        if (n <= 0)
            break;
        sent += n;
    }
    close(input[1]);
    QByteArray written;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            written.append(buffer, n);
            continue;
        }
        // EIO once R has gone and the terminal's other side is closed.
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    return QString::fromUtf8(written);
}

// The screen of a terminal `columns` wide after `text`.
inline QStringList screenOf(const QString &text, int columns)
{
    TerminalScreen screen(columns);
    screen.write(text);
    return screen.lines();
}

} // namespace vesk::test
