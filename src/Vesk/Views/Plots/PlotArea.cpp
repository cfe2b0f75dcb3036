/*
 * Holds one content widget, places it according to its kind, and tells the owner how much room a
 * picture has. A resize places the content first and then reports the room; being shown only
 * reports it. Either callback may be empty and is then skipped.
 */
#include "Views/Plots/PlotArea.h"

#include "Views/Controls/BusySpinner.h"
#include "Views/Plots/PlotCard.h"

#include <QHideEvent>

namespace vesk {

PlotArea::PlotArea(std::function<void(QSizeF)> report, std::function<void()> hidden, QWidget *parent)
    : QWidget(parent), m_report(std::move(report)), m_hidden(std::move(hidden))
{
    setObjectName(QStringLiteral("plotArea"));
    setMinimumSize(0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSizeF PlotArea::room() const
{
    // Clamped because the area may be smaller than its padding: a width of 20 would give 20 - 14 -
    // 14 = -8.
    return QSizeF(std::max(0, width() - padding.left() - padding.right()),
                  std::max(0, height() - padding.top() - padding.bottom()));
}

void PlotArea::setContent(QWidget *content)
{
    // Setting the same widget again must stop here, or the delete below would destroy the widget
    // about to be shown.
    if (content == m_content)
        return;
    delete m_content;
    m_content = content;
    if (content) {
        content->setParent(this);
        content->show();
        place();
    }
}

void PlotArea::place()
{
    if (!m_content)
        return;
    if (qobject_cast<PlotCard *>(m_content)) {
        // The card covers the whole area and gets the padding as its own margins, unlike the other
        // kinds, which are placed inside the padding.
        m_content->setContentsMargins(padding);
        m_content->setGeometry(rect());
        return;
    }
    // A spinner keeps its own size, in the middle of the room; a note of
    // why there is no picture takes the room.
    const QRect inside = rect().marginsRemoved(padding);
    if (!qobject_cast<BusySpinner *>(m_content)) {
        m_content->setGeometry(inside);
        return;
    }
    const QSize size = m_content->sizeHint();
    m_content->setGeometry(QRect(inside.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

void PlotArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
    if (m_report)
        m_report(room());
}

void PlotArea::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Being shown again at an unchanged size need not bring a resize, so the room is reported here
    // too.
    if (m_report)
        m_report(room());
}

void PlotArea::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimized window is still the user's view.
    if (m_hidden && !event->spontaneous())
        m_hidden();
}

} // namespace vesk
