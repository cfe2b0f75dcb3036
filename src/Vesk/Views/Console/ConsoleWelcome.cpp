/*
 * Stacks one word-wrapped label per hint line in a column and reports the height the column needs
 * at a given width, which ConsoleTranscript uses to place its first row below the hint. The text
 * is set once, in the constructor; colours are set there after the labels exist and again at each
 * palette change.
 */
#include "Views/Console/ConsoleWelcome.h"

#include "Keys/KeyBindings.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

ConsoleWelcome::ConsoleWelcome(Workspace &, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    for (const QString &line : lines()) {
        auto *label = new QLabel(line, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(SystemFonts::system(12));
        m_labels.append(label);
        column->addWidget(label);
    }
    updateColors();
}

QStringList ConsoleWelcome::lines()
{
    return {QStringLiteral("Type R code below and press ") + KeyBindings::text(KeyCommand::submitInput) +
                QLatin1Char('.'),
            QStringLiteral("Switch the input to Ask to talk to the Analyst in plain language, or press ") +
                KeyBindings::text(KeyCommand::commandPalette) + QStringLiteral(" to find anything.")};
}

int ConsoleWelcome::heightForWidth(int width) const
{
    // The layout's total counts its own margins and spacing, 4 above, 4 below and 6 between the
    // labels, so the caller adds nothing for them.
    return layout()->totalHeightForWidth(width);
}

void ConsoleWelcome::updateColors()
{
    for (QLabel *label : m_labels)
        WidgetInk::setTextColor(label, SystemColors::secondaryLabel(palette()));
}

void ConsoleWelcome::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateColors();
}

} // namespace vesk
