#pragma once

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

// A name for a one-line title: every line break a file name may hold (LF,
// CR, NEL, line and paragraph separators) shown as "⏎".
QString oneLine(const QString &name);
// Where `path` is after the item `from` moved to `to`: `to` for the item
// itself, the same place under `to` for what lay inside it; none for a path
// that the move leaves alone. All three are standardized paths.
std::optional<QString> moved(const QString &path, const QString &from, const QString &to);

} // namespace PathText
} // namespace vesk
