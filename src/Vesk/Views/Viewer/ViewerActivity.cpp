/*
 * Builds a spinner and label in one of two layouts, fixed at construction by the compact flag: a
 * row 32 pixels high with a painted capsule behind it, or a centred column that stretches with its
 * parent. The label's colour is set once when built and again on each palette change.
 */
#include "Views/Viewer/ViewerActivity.h"

#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Controls/BusySpinner.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>

namespace vesk {

ViewerActivity::ViewerActivity(const QString &text, bool compact, QWidget *parent) : QWidget(parent), m_compact(compact)
{
    setObjectName(QStringLiteral("viewerActivity"));
    // The ellipsis becomes part of the label, and text() returns it too, so a caller comparing
    // texts has to add it.
    m_label = new QLabel(text + QStringLiteral("\u2026"), this);
    m_label->setObjectName(QStringLiteral("viewerActivityText"));
    if (compact) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 0, 14, 0);
        row->setSpacing(8);
        row->addWidget(new BusySpinner(12, this));
        m_label->setFont(SystemFonts::system(12, QFont::Medium));
        row->addWidget(m_label);
        setFixedHeight(32);
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        auto *column = new QVBoxLayout(this);
        column->setSpacing(12);
        column->addStretch(1);
        column->addWidget(new BusySpinner(20, this), 0, Qt::AlignHCenter);
        m_label->setFont(SystemFonts::system(13, QFont::Medium));
        m_label->setAlignment(Qt::AlignHCenter);
        m_label->setWordWrap(true);
        column->addWidget(m_label);
        column->addStretch(1);
    }
    paintText();
}

QString ViewerActivity::text() const { return m_label->text(); }

void ViewerActivity::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paintText();
}

void ViewerActivity::paintText()
{
    // Colours are looked up in the widget's own palette, because the label's copy already carries
    // the override from the last call. Changing the label's palette does not send this widget a
    // PaletteChange, so changeEvent does not loop.
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText,
                     m_compact ? SystemColors::label(this->palette()) : SystemColors::secondaryLabel(this->palette()));
    m_label->setPalette(palette);
}

void ViewerActivity::paintEvent(QPaintEvent *)
{
    if (!m_compact)
        return;
    // A capsule of frosted window colour with a faint edge.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.94);
    QColor edge = SystemColors::separator(palette());
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    // Half a pixel in on each side centres the one-pixel pen on whole pixels and keeps it inside
    // the widget. At 32 high the capsule is 31, with a corner radius of 15.5.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

} // namespace vesk
