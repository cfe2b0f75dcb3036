#pragma once

#include "Documents/LineEnding.h"
#include "Documents/TextFileEncoding.h"
#include "RSyntax/OutlineItem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vesk {

// What the jump bar shows of a script: where it lives, the landmark at the
// caret, and its saved format.
namespace JumpPath {

// The project folder's name down to the file's; without a project the
// file's folder and the file; a file outside the project only its name; an
// untitled script its title.
QStringList components(const std::optional<QUrl> &file, const QString &title, const std::optional<QUrl> &project);
// "UTF-16 · CRLF": the encoding unless UTF-8 and the line ending unless LF
// ("Mixed" for a file of several); none for UTF-8 with LF.
std::optional<QString> fileFormat(TextFileEncoding encoding, LineEnding lineEnding, bool mixedEndings = false);
// The last landmark at or above the 1-based caret line.
std::optional<OutlineItem> current(const QList<OutlineItem> &items, qint64 cursorLine);
// A menu entry's text: three spaces a level, then the title.
QString menuTitle(const OutlineItem &item);
// "number", "function", "curlybraces", "text.alignleft".
QString symbol(OutlineItem::Kind kind);

} // namespace JumpPath
} // namespace vesk
