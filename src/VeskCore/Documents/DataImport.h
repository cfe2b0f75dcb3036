#pragma once

#include <QString>

#include <optional>

namespace vesk {

// The R code that loads a data file into the global environment and shows
// it, as the user could have typed it.
namespace DataImport {

// The file name without its extension with every character other than
// ASCII letters, digits, "_" and "." turned into "_", with "d" in front
// when that is no syntactic R name (a digit, "_" or "." and a digit first,
// a reserved word, nothing at all), so the code always parses.
QString objectName(const QString &path);

// By extension, any case: csv, tsv, xlsx and xls, rds assign the data to
// objectName() and View() it; rdata and rda load() the file. None for any
// other extension.
std::optional<QString> code(const QString &path);

} // namespace DataImport
} // namespace vesk
