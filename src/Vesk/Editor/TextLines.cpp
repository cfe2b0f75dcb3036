/*
 * Finds a line number by rescanning the text from its start on each call.
 */
#include "Editor/TextLines.h"

#include <QStringView>

#include <algorithm>

namespace vesk::TextLines {

qint64 line(qint64 offset, const QString &text)
{
    const qsizetype end = qsizetype(std::clamp<qint64>(offset, 0, text.size()));
    // A line feed at the offset itself is not counted: in "a\nb", offset 1 gives 1, offset 2 gives
    // 2.
    return QStringView(text).first(end).count(QLatin1Char('\n')) + 1;
}

} // namespace vesk::TextLines
