/*
 * Paints a capsule behind a frameless, transparent line edit, with a symbol before it and a clear
 * button after it. The line edit holds the text, and its textChanged signal alone shows or hides
 * the button, whether the text was typed or set by code. The symbols are rendered in palette
 * colours, so changeEvent() has them made anew when the palette or style changes.
 */
#include "Views/Controls/SearchField.h"

#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace vesk {

SearchField::SearchField(const QString &symbol, const QString &prompt, QWidget *parent)
    : SearchField(symbol, prompt, Look{}, parent)
{
}

SearchField::SearchField(const QString &symbol, const QString &prompt, Look look, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_look(look)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 0, 9, 0);
    layout->setSpacing(5);
    m_icon = new QLabel(this);
    m_icon->setFixedWidth(m_look.symbolWidth);
    m_icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icon);
    m_field = new QLineEdit(this);
    // The object name comes from the prompt: "Filter" gives "filterField". Rewording a prompt
    // therefore also renames the field for findChild() and style sheets.
    m_field->setObjectName(prompt.toLower() + QStringLiteral("Field"));
    m_field->setAccessibleName(prompt);
    m_field->setPlaceholderText(prompt);
    m_field->setFrame(false);
    m_field->setFont(SystemFonts::system(12));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The background is cleared through the palette, not a style sheet,
    // which would keep the placeholder a colour of its own in the dark
    // appearance; the other roles still follow the appearance.
    QPalette transparent = m_field->palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(transparent);
    layout->addWidget(m_field, 1);
    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was, so typing can go on in the
    // field.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setAccessibleName(QStringLiteral("Clear ") + prompt.toLower());
    m_clear->setIconSize(QSize(m_look.clear, m_look.clear));
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    // The field starts empty and has sent no textChanged yet, so the button must be hidden by
    // hand.
    m_clear->hide();
    layout->addWidget(m_clear);
    connect(m_clear, &QToolButton::clicked, m_field, [this] {
        m_field->clear();
        // clear() is not an edit: tell the binding.
        emit m_field->textEdited(QString());
    });
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) { m_clear->setVisible(!text.isEmpty()); });
    setFixedHeight(26);
    // Needs both m_icon and m_clear, so it comes after they are made.
    paintIcons();
}

QSize SearchField::sizeHint() const
{
    return {160, 26};
}

void SearchField::paintIcons()
{
    m_icon->setPixmap(
        Symbols::pixmap(m_symbol, m_look.symbol, SystemColors::secondaryLabel(palette()), devicePixelRatioF()));
    m_clear->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), SystemColors::tertiaryLabel(palette()),
                                   m_look.clear));
}

void SearchField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // paintIcons() changes only a pixmap and an icon, not this widget's palette, so it does not
    // set off another palette change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        paintIcons();
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColors::label(palette());
    fill.setAlphaF(0.05);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // At the fixed height of 26 the capsule is 25 high, and half of that, 12.5, makes its ends
    // round.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    if (m_look.focusRing && m_field->hasFocus()) {
        QColor ring = SystemColors::accent(palette());
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The ring's centre line runs one point inside the widget, so its 1.5 point stroke stays
        // within the edge; the radius drops to 12 to follow the capsule.
        painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), capsule.height() / 2 - 0.5,
                                capsule.height() / 2 - 0.5);
    }
}

} // namespace vesk
