#pragma once

#include "RSyntax/TextRange.h"

#include <QString>

#include <optional>

namespace vesk {

// The case changes of the Edit menu's Transformations, with the full
// Unicode mappings, so a text can grow ("ß" becomes "SS").
namespace TextCase {

QString upper(const QString &text);
QString lower(const QString &text);
// Each word's first character in title case and the rest in lower case.
// Words are those of Unicode word segmentation: "mean_value" and "it's"
// are one word each, "hello-world" two.
QString capitalized(const QString &text);

// The word that holds `caret` or ends at it (UTF-16 offsets); none in
// white space or punctuation.
std::optional<TextRange> wordAt(const QString &text, qint64 caret);

} // namespace TextCase
} // namespace vesk
