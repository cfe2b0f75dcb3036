/*
 * One process-wide counter, created at first use; every raise stores the new value before
 * announcing it.
 */
#include "Preferences/RecentItems.h"

namespace vesk {

RecentItems &RecentItems::shared()
{
    static RecentItems items;
    return items;
}

RecentItems::RecentItems(QObject *parent) : QObject(parent) {}

void RecentItems::raise()
{
    ++m_revision;
    emit revisionChanged(m_revision);
}

} // namespace vesk
