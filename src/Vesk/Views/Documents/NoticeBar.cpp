/*
 * Lays out a symbol, a message and a row of buttons on a tinted strip, and reports a press by the
 * button's index through clicked(). The strip sets its own height: each resize measures the
 * message at its new width, and the fixed height follows from that.
 */
#include "Views/Documents/NoticeBar.h"

#include "Support/SystemFonts.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/SymbolView.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace vesk {

NoticeBar::NoticeBar(const QString &symbol, Ink ink, const QString &message, const QList<QString> &buttons,
                     QWidget *parent)
    : QWidget(parent), m_ink(std::move(ink))
{
    setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    auto *icon = new SymbolView(symbol, 13, m_ink, this);
    icon->setAccessibleName(QString());
    row->addWidget(icon);

    m_message = new ElidedLabel(this);
    m_message->setTextFont(SystemFonts::system(12));
    m_message->setMaximumLines(3);
    // Ignored makes the text take whatever width the buttons leave instead of widening the bar to
    // fit a long message.
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_message, 1);
    setMessage(message);

    for (const QString &title : buttons) {
        auto *button = new QPushButton(title, this);
        button->setFont(SystemFonts::system(11));
        button->setAutoDefault(false);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The index is taken before the button is appended, so the first button reports 0 and
        // button(0) returns that same button.
        const int index = int(m_buttons.size());
        connect(button, &QPushButton::clicked, this, [this, index] { emit clicked(index); });
        row->addWidget(button);
        m_buttons.append(button);
    }
}

QString NoticeBar::message() const
{
    return m_message->text();
}

void NoticeBar::setMessage(const QString &message)
{
    m_message->setText(message);
    m_message->setToolTip(message);
}

void NoticeBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A narrow editor wraps the text over more lines rather than cut it:
    // the text's width is settled now, and the height follows it.
    const int lines = m_message->heightForWidth(m_message->width());
    m_message->setMinimumHeight(lines);
    // The 10 covers the row's margins of 4 above and below, plus 2 spare. Text 45 high gives a bar
    // of 55, while text 15 high gives 25 and stays at barHeight.
    const int wanted = std::max(barHeight, lines + 10);
    // A new fixed height causes another resize event. That one finds the same width, so the same
    // height, and the check ends the cycle.
    if (wanted != height())
        setFixedHeight(wanted);
}

void NoticeBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The ink is asked at each paint, so the tint follows the palette without stored colours.
    QColor tint = m_ink(palette());
    tint.setAlphaF(0.08f);
    painter.fillRect(rect(), tint);
}

} // namespace vesk
