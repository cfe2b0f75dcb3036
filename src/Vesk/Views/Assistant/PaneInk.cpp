/*
 * Sets a widget's text colour from a palette and sets it again on each palette change, through an
 * event filter that the widget owns as its child.
 */
#include "Views/Assistant/PaneInk.h"

#include "Support/WidgetInk.h"

#include <QEvent>
#include <QWidget>

namespace vesk::PaneInk {

namespace {

class Follower : public QObject {
public:
    Follower(QWidget *widget, Ink ink) : QObject(widget), m_widget(widget), m_ink(std::move(ink))
    {
        apply();
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::PaletteChange && !m_applying)
            apply();
        return false;
    }

private:
    void apply()
    {
        // Setting the colour can change the widget's own palette and so come back through
        // eventFilter; the flag stops that from recursing.
        m_applying = true;
        WidgetInk::setTextColor(m_widget, m_ink(m_widget->parentWidget() ? m_widget->parentWidget()->palette()
                                                                          : m_widget->palette()));
        m_applying = false;
    }

    QWidget *m_widget;
    Ink m_ink;
    bool m_applying = false;
};

} // namespace

void follow(QWidget *widget, Ink ink)
{
    if (widget)
        new Follower(widget, std::move(ink));
}

} // namespace vesk::PaneInk
