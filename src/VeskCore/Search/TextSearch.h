#pragma once

#include "RSyntax/TextRange.h"
#include "Documents/LineEnding.h"
#include "Search/SearchEdit.h"

#include <QList>
#include <QString>

#include <optional>
#include <QStringView>

namespace vesk {

// Text helpers around the matcher: the one-line preview of a match, the
// replacement template of a regular-expression search, and applying edits.
// Positions are UTF-16 units. Pure; callable from any thread.
namespace TextSearch {

struct Preview {
    QString text;
    // Where the match lies in `text`; clipped at the end of the line.
    TextRange range;

    friend bool operator==(const Preview &, const Preview &) = default;
};

// Cuts the excerpt shown for a match: leading blanks dropped, long runs
// before the match and long tails cut at character boundaries and marked
// with "…". `line` has no line break; `match` counts from the line's start.
Preview preview(QStringView line, TextRange match);

// The replacement typed for a regular-expression search as an engine
// template: \n and \t become a line feed and a tab, other backslash pairs
// stay for the template syntax, and a lone trailing backslash is literal.
QString replacementTemplate(const QString &typed);

// Applies edits computed from `text`, later positions first so each range
// still refers to the unedited text. An edit outside the text or overlapping
// one already applied is skipped.
QString apply(const QList<SearchEdit> &edits, const QString &text);
// The same edits, computed from `text`, applied to `raw`: the text with
// its file's own breaks, mixed, of which `text` is the LF form. Every
// line keeps its ending; a break inside a replacement is written as
// `ending`. Nothing when `text` is not `raw`'s LF form.
std::optional<QString> applyKeepingBreaks(const QList<SearchEdit> &edits, const QString &text, const QString &raw,
                                          LineEnding ending);

} // namespace TextSearch
} // namespace vesk
