/*
 * Lays out an empty horizontal row that takes its controls through row().
 */
#include "Views/Controls/PaneHeader.h"

#include <QHBoxLayout>

namespace vesk {

PaneHeader::PaneHeader(int spacing, QWidget *parent) : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 0, 12, 8);
    m_row->setSpacing(spacing);
}

} // namespace vesk
