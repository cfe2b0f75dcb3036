/*
 * Shows a formatted number and changes it by button. A click goes through stepBy(), which limits
 * the new value, calls refresh() for the text and button states, and then emits valueEdited;
 * setValue() shares refresh() but emits nothing.
 */
#include "Views/Settings/SettingsStepper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace vesk {

SettingsStepper::SettingsStepper(double minimum, double maximum, double step, Format format, QWidget *parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum), m_step(step), m_format(std::move(format)),
      m_value(minimum), m_text(new QLabel(this)), m_down(new QToolButton(this)), m_up(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for the widest value, so the buttons stay put while stepping.
    const QFontMetrics metrics(m_text->font());
    // The format function must be callable from here on; only the two ends of the range are
    // measured.
    m_text->setMinimumWidth(std::max(metrics.horizontalAdvance(m_format(minimum)),
                                     metrics.horizontalAdvance(m_format(maximum))) + 8);
    layout->addWidget(m_text);
    layout->addSpacing(6);
    m_down->setText(QStringLiteral("\u2212"));
    m_down->setAccessibleName(QStringLiteral("Decrease"));
    m_up->setText(QStringLiteral("+"));
    m_up->setAccessibleName(QStringLiteral("Increase"));
    for (QToolButton *button : {m_down, m_up}) {
        button->setAutoRepeat(true);
        button->setFixedWidth(26);
        layout->addWidget(button);
    }
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    refresh();
}

QString SettingsStepper::valueText() const
{
    return m_text->text();
}

void SettingsStepper::setValue(double value)
{
    // The value is taken as given, without limiting. With a maximum of 10, a value of 12 is shown
    // as 12 and the up button is disabled; one step of 1 down then gives 10.
    m_value = value;
    refresh();
}

void SettingsStepper::stepBy(int steps)
{
    // A step past an end stops at it: 9.5 plus 1 with a maximum of 10 gives 10.
    const double next = std::clamp(m_value + steps * m_step, m_minimum, m_maximum);
    if (next == m_value)
        return;
    m_value = next;
    refresh();
    emit valueEdited(m_value);
}

void SettingsStepper::refresh()
{
    m_text->setText(m_format(m_value));
    m_down->setEnabled(m_value > m_minimum);
    m_up->setEnabled(m_value < m_maximum);
}

} // namespace vesk
