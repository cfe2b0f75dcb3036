#pragma once

#include "R/RArgument.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

// R source text for names, strings, element accesses and calls that the
// application composes. R must read back exactly the value given, so the
// quoting is exact: backslash, the quote, CR, LF and TAB are escaped, U+0000
// (which R strings cannot hold) is dropped, other C0 controls and DEL become
// \xhh, and everything else, non-ASCII included, is written as it is.
namespace vesk::RLiteral {

// A double-quoted R string.
QString string(QStringView text);
// The text itself when it is a syntactic name, else backquoted.
QString name(QStringView text);
// Whether the text can stand as a bare R name: ASCII letters, digits, "_"
// and ".", starting with a letter or a "." not followed by a digit, and
// not a reserved word, "..." or "..N".
bool isSyntacticName(QStringView text);
// name(object) + "[[" + string(key) + "]]".
QString element(QStringView key, QStringView object);
// function(positional..., name = value...). The function text and the
// argument names are written exactly as passed.
QString call(QStringView function, const QList<RArgument> &positional = {},
             const QList<std::pair<QString, RArgument>> &named = {});

} // namespace vesk::RLiteral
