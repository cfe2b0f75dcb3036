/*
 * Raises one process-wide counter before signalling, so listeners read the new revision.
 */
#include "Panes/RecentItems.h"

namespace vesk {

RecentItems &RecentItems::shared()
{
    static RecentItems *items = new RecentItems;
    return *items;
}

void RecentItems::bump()
{
    ++m_revision;
    emit revisionChanged();
}

} // namespace vesk
