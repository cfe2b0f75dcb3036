/*
 * Sets an agent's words as a quotation: a small heading with the agent's name, the text beneath it
 * and a rounded bar down the left edge. The statement label caps its own height, the column adds
 * up the heights for a given width, and a palette change recolours both labels.
 */
#include "Views/Assistant/AgentStatement.h"

#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

namespace {

// The statement's label: its height is its text's up to four lines, so
// the rest is cut at a line's edge.
class StatementLabel : public QLabel {
public:
    explicit StatementLabel(QWidget *parent) : QLabel(parent) {}

    int heightForWidth(int width) const override
    {
        // With a line spacing of 15 the cap is 4 × 15 = 60 pixels: two lines need 30 and keep it,
        // nine would need 135 and get 60.
        const int full = QLabel::heightForWidth(width);
        const int cap = int(std::ceil(fontMetrics().lineSpacing() * AgentStatement::maximumLines));
        return std::min(full, cap);
    }
    QSize sizeHint() const override
    {
        const QSize hint = QLabel::sizeHint();
        return {hint.width(), heightForWidth(hint.width())};
    }
    // While the label has no width, the hinted width serves to work out the height.
    QSize minimumSizeHint() const override { return {20, heightForWidth(width() > 0 ? width() : sizeHint().width())}; }
};

} // namespace

AgentStatement::AgentStatement(const QString &agent, const QString &text, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    // The left margin keeps the text clear of the 3-pixel bar drawn in paintEvent.
    column->setContentsMargins(9, 0, 0, 0);
    column->setSpacing(2);
    m_heading = new QLabel(agent + QStringLiteral(" says"), this);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setFont(SystemFonts::system(10));
    column->addWidget(m_heading);
    m_statement = new StatementLabel(this);
    m_statement->setTextFormat(Qt::PlainText);
    m_statement->setFont(SystemFonts::system(12));
    m_statement->setWordWrap(true);
    m_statement->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_statement->setText(text);
    column->addWidget(m_statement);
    // One element for assistive technology: who says what.
    setAccessibleName(m_heading->text() + QStringLiteral(": ") + text);
    refreshColors();
}

int AgentStatement::heightForWidth(int width) const
{
    // The layout asks the labels, so the four-line cap carries through to the block's height.
    return layout()->totalHeightForWidth(width);
}

void AgentStatement::refreshColors()
{
    WidgetInk::setTextColor(m_heading, SystemColors::tertiaryLabel(palette()));
    WidgetInk::setTextColor(m_statement, SystemColors::secondaryLabel(palette()));
}

void AgentStatement::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(0, 0, 3, height()), 1.5, 1.5);
    painter.fillPath(bar, SystemColors::quaternaryLabel(palette()));
}

void AgentStatement::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The labels were given fixed colours from the old palette; the bar reads the palette at each
    // paint.
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

} // namespace vesk
