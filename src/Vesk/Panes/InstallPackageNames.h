#pragma once

#include <QString>
#include <QStringList>

namespace vesk {

// The install sheet's reading of its text: package names cut at commas and
// spaces only (no other white space), each piece taken as typed, and the
// suggestions for the last name from the repository's index.
namespace InstallPackageNames {

constexpr qsizetype suggestionLimit = 8;
constexpr qsizetype suggestionMinimum = 2;

// The non-empty pieces between commas and spaces, in order.
QStringList names(const QString &text);
// The last of names(); empty without names.
QString lastName(const QString &text);
// The first 8 index names that start with `last`, ignoring case, in the
// index's order; none when `last` is shorter than 2 characters. The whole
// index is read each time.
QStringList suggestions(const QStringList &index, const QString &last);
// The text after choosing `name`: every name but the last, then `name`,
// joined by single spaces, and a space to type the next.
QString choosing(const QString &text, const QString &name);

} // namespace InstallPackageNames

} // namespace vesk
