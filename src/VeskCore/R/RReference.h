#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

// Plain references to R objects, decided from the text alone.
namespace vesk::RReference {

// R's reserved words, never written or accepted as bare names.
const QSet<QString> &reserved();

// Whether the text is only a name, optionally qualified by a package
// ("stats::lm", "pkg:::f", "\"pkg\"::f"), followed by member ("$", "@") and
// element ("[[...]]" with constant string or number keys) accesses, with
// nothing that could call a function or run code. Spaces and tabs may
// separate the parts and a trailing "#" comment is allowed; a line feed
// inside the reference is not.
bool isPlainReference(QStringView text);

} // namespace vesk::RReference
