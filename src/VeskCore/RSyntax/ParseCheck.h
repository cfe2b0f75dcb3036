#pragma once

#include "JSONValue.h"
#include "R/RArgument.h"
#include "RSyntax/RLineIndex.h"
#include "RSyntax/RLineRange.h"
#include "RSyntax/RMarkdownChunk.h"
#include "RSyntax/RSourceLanguage.h"
#include "RSyntax/TextRange.h"

#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <ostream>

namespace vesk {

// R's own parser as a syntax check: the request sent to the kernel's
// "parseCheck", and R's answer turned into editor diagnostics. Every line
// here is 1-based, as R counts them; offsets are UTF-16 code units.
namespace ParseCheck {

struct Request {
    // One line per document line, so R's line numbers are document lines.
    QString code;
    // 1-based closed line ranges, each parsed as its own region.
    QList<RLineRange> ranges;

    friend bool operator==(const Request &, const Request &) = default;
};

// One problem as R reports it.
struct Issue {
    qint64 line = 0;
    // R's column: 1-based, tab stops every 8; 0 when not given.
    qint64 column = 0;
    QString message;
    // The region that holds the problem.
    qint64 from = 0;
    qint64 to = 0;

    friend bool operator==(const Issue &, const Issue &) = default;
};

// One problem mapped into the document.
struct Diagnostic {
    qint64 line = 0;
    QString message;
    std::optional<TextRange> underline;

    friend bool operator==(const Diagnostic &, const Diagnostic &) = default;
};

// Code above this many UTF-8 bytes of rendered call travels in a file.
inline constexpr qint64 inlineLimit = 3500;

// None for blank R scripts, R Markdown without evaluated R code, and plain
// text.
std::optional<Request> request(const QString &text, RSourceLanguage language);
bool needsFile(const Request &request);
// code (or "" with a file), starts, ends, file or NULL.
QList<RArgument> arguments(const Request &request, const std::optional<QString> &file);
QList<Issue> issues(const JSONValue &reply);
// Exactly one diagnostic per issue, in order.
QList<Diagnostic> diagnostics(const QList<Issue> &issues, const QString &text);
bool skipsEvaluation(const RMarkdownChunk &chunk, QStringView text);
std::optional<qint64> utf16Offset(QStringView line, qint64 column);
// The document offset of the innermost bracket left open between the
// start of line `from` and the content end of line `to`; brackets pair
// only with their own kind.
std::optional<qint64> unclosedOpener(QStringView text, const RLineIndex &lines, qint64 from, qint64 to);

// Markers keyed by 1-based line after an edit of the 0-based lines
// edited.lower … edited.upper that changed the line count by delta: those
// above stay, those on the edited lines go, those below move.
template <typename T>
QMap<qint64, T> markers(const QMap<qint64, T> &markers, RLineRange edited, qint64 delta)
{
    QMap<qint64, T> out;
    for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
        const qint64 line = it.key() - 1;
        if (line < edited.lower)
            out.insert(it.key(), it.value());
        else if (line > edited.upper)
            out.insert(it.key() + delta, it.value());
    }
    return out;
}

inline size_t qHash(const Request &r, size_t seed = 0) noexcept { return qHashMulti(seed, r.code, r.ranges); }
inline size_t qHash(const Issue &i, size_t seed = 0) noexcept
{
    return qHashMulti(seed, i.line, i.column, i.message, i.from, i.to);
}
inline size_t qHash(const Diagnostic &d, size_t seed = 0) noexcept
{
    return qHashMulti(seed, d.line, d.message, d.underline.has_value(), d.underline.value_or(TextRange{}));
}

inline void PrintTo(const Issue &i, std::ostream *os)
{
    *os << "Issue(line " << i.line << ", column " << i.column << ", \"" << i.message.toStdString()
        << "\", region " << i.from << "..." << i.to << ")";
}
inline void PrintTo(const Diagnostic &d, std::ostream *os)
{
    *os << "Diagnostic(line " << d.line << ", \"" << d.message.toStdString() << "\"";
    if (d.underline)
        *os << ", underline (" << d.underline->location << ", " << d.underline->length << ")";
    *os << ")";
}
inline void PrintTo(const Request &r, std::ostream *os)
{
    *os << "Request(\"" << r.code.toStdString() << "\", ranges";
    for (const RLineRange &range : r.ranges)
        *os << " " << range.lower << "..." << range.upper;
    *os << ")";
}

} // namespace ParseCheck

} // namespace vesk
