/*
 * Builds a centred column of icon tile, title, message and suggestion buttons. The constructor
 * lays out the fixed parts, then paint draws the tile and colours the texts, and setSuggestions
 * fills the list. A new message goes through fitMessage, which sizes its label by hand. A palette
 * change runs paint again, because the tile is a finished pixmap and the text colours were taken
 * from the earlier palette.
 */
#include "Views/PaneEmptyState.h"

#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/PaneSuggestionButton.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vesk {

PaneEmptyState::PaneEmptyState(const QString &symbol, const QString &title, const QString &message,
                               QList<Suggestion> suggestions, QWidget *parent)
    : QWidget(parent), m_symbol(symbol)
{
    // With the ignored policy the size hint has no say in how large the pane becomes.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setMinimumSize(0, 0);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    // This stretch and the equal one at the end share the spare height, which keeps the column
    // vertically centred.
    column->addStretch(1);

    m_tile = new QLabel(this);
    m_tile->setFixedSize(52, 52);
    column->addWidget(m_tile, 0, Qt::AlignHCenter);

    auto *texts = new QWidget(this);
    texts->setMaximumWidth(textWidth);
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(4);
    m_title = new QLabel(title, texts);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setFont(SystemFonts::system(14, QFont::DemiBold));
    textColumn->addWidget(m_title);
    m_message = new QLabel(message, texts);
    // Plain text stops angle brackets in a message from being read as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_message->setFont(SystemFonts::system(12));
    textColumn->addWidget(m_message);
    fitMessage();
    column->addWidget(texts, 0, Qt::AlignHCenter);

    m_list = new QWidget(this);
    m_list->setFixedWidth(textWidth);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 4, 0, 0);
    m_listLayout->setSpacing(5);
    column->addWidget(m_list, 0, Qt::AlignHCenter);
    column->addStretch(1);

    paint();
    // Needs the list and its layout, so it comes after both are made.
    setSuggestions(std::move(suggestions));
}

QString PaneEmptyState::message() const { return m_message->text(); }

void PaneEmptyState::setMessage(const QString &message)
{
    m_message->setText(message);
    fitMessage();
}

// A wrapping label's size hint is narrower than its text and one line high,
// and the centred column would give it only that, losing its later lines:
// the column takes the text's width up to its own, and the message the
// height of its lines at that width, four at most.
void PaneEmptyState::fitMessage()
{
    const QFontMetrics metrics(m_message->font());
    // A text 120 wide gives a column of 122; one 900 wide is held to 250 and wraps. At a line
    // spacing of 15 the message is never higher than 60.
    const int width = qMin(textWidth, metrics.horizontalAdvance(m_message->text()) + 2);
    m_message->parentWidget()->setMinimumWidth(width);
    m_message->setFixedHeight(qMin(m_message->heightForWidth(width), metrics.lineSpacing() * 4));
}

void PaneEmptyState::setSuggestions(QList<Suggestion> suggestions)
{
    // The old buttons are destroyed at once, so pointers taken earlier from suggestionButtons must
    // not be kept across this call.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_suggestions = std::move(suggestions);
    for (const Suggestion &suggestion : std::as_const(m_suggestions)) {
        auto *button = new PaneSuggestionButton(suggestion.title, suggestion.symbol, suggestion.code, m_list);
        // The lambda holds its own copy of the action, so a click does not look into the stored
        // list. An empty action makes the click do nothing, where calling it would throw.
        connect(button, &QAbstractButton::clicked, this, [action = suggestion.action] {
            if (action)
                action();
        });
        m_listLayout->addWidget(button);
        m_buttons.append(button);
    }
    // A hidden list takes no place in the column, so without suggestions the tile and texts are
    // centred by themselves.
    m_list->setVisible(!m_suggestions.isEmpty());
}

void PaneEmptyState::paint()
{
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 2 the pixmap has 104 by 104 pixels, but once the ratio is set on it, the
    // drawing below still works in 52 by 52 logical units.
    QPixmap tile(QSize(52, 52) * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColors::accent(palette());
    fill.setAlphaF(0.10f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, 52, 52), 15, 15);
    painter.fillPath(shape, fill);
    // An offset of 15 centres a symbol 22 wide: 15 + 22 + 15 = 52.
    painter.drawPixmap(QPointF(15, 15), Symbols::pixmap(m_symbol, 22, SystemColors::accent(palette()), ratio));
    // Painting must end before the pixmap is handed to the label, since a pixmap should not be
    // copied while a painter is active on it.
    painter.end();
    m_tile->setPixmap(tile);
    WidgetInk::setTextColor(m_title, SystemColors::label(palette()));
    WidgetInk::setTextColor(m_message, SystemColors::secondaryLabel(palette()));
}

void PaneEmptyState::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paint();
}

} // namespace vesk
