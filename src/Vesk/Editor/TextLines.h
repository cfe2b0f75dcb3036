#pragma once

#include <QString>

namespace vesk::TextLines {

// The 1-based line of a UTF-16 offset of `text` (clamped to the text),
// counting line feeds.
qint64 line(qint64 offset, const QString &text);

} // namespace vesk::TextLines
