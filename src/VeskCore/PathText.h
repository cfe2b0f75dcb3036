#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vesk {

// Path strings taken apart the way the session key, recent-file titles and
// the document store's "same file" test need, without touching the disk.
namespace PathText {

// An initial "~" or "~/" expanded to the home folder; repeated and trailing
// separators and "." components removed; ".." resolved in absolute paths
// (kept in relative ones). The root stays "/".
QString standardized(const QString &path);

// A leading "~" or "~/" replaced by `home`; any other path unchanged.
QString expandingTilde(const QString &path, const QString &home);

// The last component, trailing separators ignored; "/" for the root, empty
// for an empty path.
QString lastComponent(const QString &path);

// The path without its last component: "/a" for "/a/b", "/" for "/a", empty
// for "a".
QString deletingLastComponent(const QString &path);

// `path` with the home folder written "~", for showing paths to the user:
// only when `path` is the home folder itself or lies inside it, so with the
// home "/home/ann" the path "/home/anna/x" stays as it is. An empty home or
// the root as home abbreviates nothing.
QString abbreviatingHome(const QString &path, const QString &home);

// A file name (or path) as the user is shown it, wherever a name is shown:
// on one line, every line break a file name may hold (LF, CR, NEL, line
// and paragraph separators) shown as "⏎", every hidden character (below)
// written out as "\u202E" or "\u200B", and a name whose first letter
// reads right to left led by a left-to-right mark, so that it reads from
// the left as it is stored: no name reads as something it is not ("שלום"
// + U+202E + ".R" would show as "R.שלום", "ab" + U+200B + "cd.R" as
// "abcd.R"). It takes a name as stored, never a name already shown: a
// name's own leading U+200E shows written out like any other control.
QString displayName(const QString &name);
// The positions (UTF-16 units) and lengths of the characters of `name`
// that change how it reads without a glyph of their own: bidirectional
// controls (U+202A–U+202E, U+2066–U+2069, U+200E, U+200F), format
// characters and the rest of Unicode's default-ignorable code points
// (U+200B–U+200D, U+2060, U+FEFF, variation selectors, tags, …). An emoji's own joiner and presentation selector (the U+200D between
// two pictographs, U+FE0F after one) are part of what it draws, not hidden.
QList<std::pair<qsizetype, qsizetype>> hiddenCharacters(QStringView name);
// Where `path` is after the item `from` moved to `to`: `to` for the item
// itself, the same place under `to` for what lay inside it; none for a path
// that the move leaves alone. All three are standardized paths.
std::optional<QString> moved(const QString &path, const QString &from, const QString &to);

} // namespace PathText
} // namespace vesk
