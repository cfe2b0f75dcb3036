/*
 * Joins strings into a prose list; value(0) yields an empty string for none.
 */
#include "ListText.h"

namespace vesk::ListText {

QString joined(const QStringList &items)
{
    if (items.size() < 2)
        return items.value(0);
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

} // namespace vesk::ListText
