#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>

// Readable failure output for Qt's text types (found by argument lookup),
// with the control characters of terminal output spelled out.
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    std::string shown;
    for (const char c : bytes) {
        switch (c) {
        case '\x1b': shown += "\\e"; break;
        case '\r': shown += "\\r"; break;
        case '\n': shown += "\\n"; break;
        case '\b': shown += "\\b"; break;
        case '\a': shown += "\\a"; break;
        default: shown += c; break;
        }
    }
    *out << '"' << shown << '"';
}

inline void PrintTo(const QString &text, std::ostream *out)
{
    PrintTo(text.toUtf8(), out);
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[';
    for (const QString &text : list) {
        PrintTo(text, out);
        *out << ", ";
    }
    *out << ']';
}
