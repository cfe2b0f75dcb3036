#pragma once

#include "Data/DataColumnKind.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The data viewer's texts: numbers, counts and shares for the screen and
// the column inspector, the two clipboard formats of the grid, and cell
// texts fitted on one line. Every function answers every input; numbers
// are written in the C locale whatever locale the application runs in.
namespace vesk::DataFormat {

// With `significantDigits` (at least 1) significant digits: fixed notation
// for magnitudes from 0.0001 up to 1e15, exponent notation otherwise,
// trailing zeros dropped; "NaN", "Inf", "-Inf" and "0" as such.
QString number(double value, int significantDigits);
// Digits grouped by threes with U+202F from five digits on.
QString count(qint64 value);
// The share of `part` in `whole`: "0%", "<0.1%", one decimal below 10,
// whole percents above, ">99.9%", "100%".
QString percent(qint64 part, qint64 whole);

// Tab-separated lines, header first, no final line feed; tabs and line
// breaks inside a field become spaces and an absent field is NA.
QString tsv(const QStringList &header, const QList<QList<std::optional<QString>>> &rows);
// An R expression that evaluates to these values as a vector of the kind.
QString rVector(const QList<std::optional<QString>> &values, const DataColumnKind &kind);
// Control characters become spaces; beyond `limit` characters the text is
// cut and "…" appended.
QString singleLine(const QString &text, qsizetype limit);
// Whether R reads the text, unquoted, as one number: "Inf", "-Inf", "NaN",
// or an optional "-" and a decimal or hexadecimal literal.
bool isRNumber(QStringView text);

} // namespace vesk::DataFormat
