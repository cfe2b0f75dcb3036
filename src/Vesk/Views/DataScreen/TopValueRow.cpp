/*
 * Lays out one value of a column with its count and percentage above a share bar. The texts are
 * set once in the constructor; only the label colours change later, with the palette.
 */
#include "Views/DataScreen/TopValueRow.h"

#include "Data/DataFormat.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/DataScreen/ShareBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

TopValueRow::TopValueRow(const QString &label, qint64 count, qint64 total, bool isOther, QWidget *parent)
    : QWidget(parent), m_secondaryValue(isOther || label.isEmpty())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(5);
    auto *line = new QHBoxLayout();
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    m_value = new ElidedLabel(this);
    m_value->setElideMode(Qt::ElideMiddle);
    m_value->setMaximumLines(1);
    // The label may be elided in the middle, so the tooltip holds it in full.
    m_value->setToolTip(label);
    // Tested before the empty label, so the "other" row always shows the label it was given.
    if (isOther) {
        m_value->setText(label);
        m_value->setTextFont(SystemFonts::system(12));
    } else if (!label.isEmpty()) {
        m_value->setText(label);
        m_value->setTextFont(SystemFonts::monospaced(12));
    } else {
        QFont italic = SystemFonts::system(12);
        italic.setItalic(true);
        m_value->setText(QStringLiteral("Empty string"));
        m_value->setTextFont(italic);
    }
    // An ignored width hint keeps a long value from widening the row; it takes what the numbers
    // leave.
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(m_value, 1);
    line->addSpacing(8);

    m_count = new QLabel(DataFormat::count(count), this);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(SystemFonts::monospaced(12));
    line->addWidget(m_count);
    m_percent = new QLabel(DataFormat::percent(count, total), this);
    m_percent->setTextFormat(Qt::PlainText);
    m_percent->setFont(SystemFonts::monospaced(12));
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A common minimum width lines the percentages up from row to row.
    m_percent->setMinimumWidth(percentWidth);
    line->addWidget(m_percent);
    column->addLayout(line);

    // A count of 3 in a total of 12 fills 0.25; a total below 1 gives 0 instead of a division by
    // zero.
    m_bar = new ShareBar(total < 1 ? 0.0 : double(count) / double(total), isOther, this);
    column->addWidget(m_bar);

    setAccessibleName(m_value->text() + QStringLiteral(", ") + m_count->text() + QStringLiteral(", ") + m_percent->text());
    paintInk();
}

void TopValueRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paintInk();
}

// The share bar is left out, since it reads the palette as it paints.
void TopValueRow::paintInk()
{
    const QColor secondary = SystemColors::secondaryLabel(palette());
    m_value->setColor(m_secondaryValue ? secondary : SystemColors::label(palette()));
    WidgetInk::setTextColor(m_count, SystemColors::label(palette()));
    WidgetInk::setTextColor(m_percent, secondary);
}

} // namespace vesk
