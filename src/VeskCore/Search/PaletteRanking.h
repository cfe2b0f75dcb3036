#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

namespace vesk {

// Which rows the command palette shows for a query, section by section:
// commands, R objects, project files, help topics, then two rows that ask
// an agent. No scores: each section keeps the order of its source and is
// cut at its limit; only help topics are sorted, and an object named
// exactly the query may come before commands that only match loosely.
// Pure; any thread.
namespace PaletteRanking {

inline constexpr qsizetype commandLimit = 6;
inline constexpr qsizetype commandLimitWithoutQuery = 12;
inline constexpr qsizetype objectLimit = 5;
inline constexpr qsizetype fileLimit = 5;
inline constexpr qsizetype helpLimit = 6;

// What the rows are chosen from, each in its source's order.
struct Sources {
    QStringList commandTitles;
    QStringList objectNames;
    // Absolute paths, as the file listing gives them.
    QStringList filePaths;
    // Package name to its topic names.
    QMap<QString, QStringList> topics;
};

struct HelpTopic {
    QString topic;
    QString package;

    friend bool operator==(const HelpTopic &, const HelpTopic &) = default;
};

// The chosen rows as positions in the sources, in display order.
struct Rows {
    // The query with spaces and tabs trimmed: what is matched, shown in the
    // ask rows and sent to an agent.
    QString query;
    QList<qsizetype> commands;
    QList<qsizetype> objects;
    QList<qsizetype> files;
    QList<HelpTopic> help;
    // The two ask rows follow: true for every non-empty query.
    bool ask = false;
    // The objects come before the commands: an object is named exactly
    // the query and no command has the query in its title, so the object
    // the user typed is the first row, not a loose match of a command.
    bool objectsFirst = false;

    friend bool operator==(const Rows &, const Rows &) = default;
};

Rows rank(const QString &query, const Sources &sources);

// Case-insensitive: `query` is a substring of `text`, or its characters
// occur in `text` in order. Characters are user-perceived characters.
bool matches(const QString &text, const QString &query);

// The subtitle of a file row: its folder, with the home folder written "~".
QString fileSubtitle(const QString &path, const QString &home);
// The subtitle of an object row: its first class, else its type, then
// " · " and its dimensions when it has them.
QString objectSubtitle(const QStringList &classes, const std::optional<QString> &type,
                       const std::optional<QString> &dimensionText);

QString askAnalystTitle(const QString &query);
QString askTutorTitle(const QString &query);
inline constexpr char16_t askAnalystSubtitle[] = u"Looks at your data and can run code";
inline constexpr char16_t askTutorSubtitle[] = u"Explains without touching your session";

void PrintTo(const HelpTopic &topic, std::ostream *os);
void PrintTo(const Rows &rows, std::ostream *os);

} // namespace PaletteRanking
} // namespace vesk
