#pragma once

#include <QString>
#include <QStringList>

namespace vesk::GraphemeText {

// Lengths and cuts in user-perceived characters (extended grapheme
// clusters), which is how every cap on a text the user sees counts.
qsizetype count(const QString &text);
// The first `limit` characters of `text` (all of it when it is shorter).
QString prefix(const QString &text, qsizetype limit);
// Whether `text` has more than `limit` characters; cheaper than count()
// on long texts, since it stops after the limit.
bool isLongerThan(const QString &text, qsizetype limit);

// Tabs and the Unicode space separators; line breaks and carriage returns
// are not white space here.
bool isBlank(QChar c);
// `text` without the characters at either end for which `drop` holds.
QString trimmed(const QString &text, bool (*drop)(QChar));
QString trimmedBlanks(const QString &text);
// Only U+0020 and tabs trimmed, where a rule trims "spaces and tabs".
QString trimmedSpacesAndTabs(const QString &text);

// The user-perceived characters of `text`, in order.
QStringList clusters(const QString &text);

} // namespace vesk::GraphemeText
