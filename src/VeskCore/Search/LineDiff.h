#pragma once

#include "Search/SearchEdit.h"

#include <QList>
#include <QString>

namespace vesk::LineDiff {

// Edits of whole lines (each with its line feed) that turn `before` into
// `after`, as few lines as the longest run of lines common to both allows;
// lines in that run are in no edit. Applied to `before` with
// TextSearch::apply they give `after`. When the texts differ in more lines
// than `limit`, the differing middle (between the common first and last
// lines) is one edit, so a rewrite of a large file costs no more than that.
QList<SearchEdit> edits(const QString &before, const QString &after, int limit = 2000);

} // namespace vesk::LineDiff
