/*
 * Draws an attachment as a capsule with a symbol, a label and, given a callback, a remove button.
 * The label keeps its full text and cuts it again at each resize, so it can shrink and grow with
 * its row. Removal only runs the callback; the chip does not take itself away. Colours are set at
 * construction and again when the palette changes.
 */
#include "Views/Assistant/AttachmentChip.h"

#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/SymbolView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace vesk {

namespace {

// Long labels (a script's title) are cut there, and shorter still where
// the row that holds the chip is narrower.
constexpr int maximumLabelWidth = 220;

// The label cut with an ellipsis at the width it is given.
class ChipLabel : public QLabel {
public:
    ChipLabel(const QString &full, QWidget *parent) : QLabel(parent), m_full(full)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void refresh(int width) { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width)); }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        // Measured from the full text, so a cut label can widen again. A label 90 wide asks for
        // 91, one 300 wide for 220.
        return {std::min(metrics.horizontalAdvance(m_full) + 1, maximumLabelWidth), metrics.height()};
    }
    QSize minimumSizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        // Room for a couple of letters and the ellipsis, or the whole label where that is shorter.
        return {std::min(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("Wo\u2026"))), metrics.height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        refresh(width());
    }

private:
    QString m_full;
};

} // namespace

AttachmentChip::AttachmentChip(const AgentAttachment &attachment, std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent), m_attachment(attachment), m_onRemove(std::move(onRemove))
{
    // Narrower than its hint only where the row has no more room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(5);
    m_symbol = new SymbolView(attachment.symbol(), 10.5, &SystemColors::label, this);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    const QString label = attachment.label();
    auto *text = new ChipLabel(label, this);
    text->setFont(SystemFonts::system(11.5));
    // A first cut before any layout, so that shownLabel() has a text from the start. The font is
    // set before it, since the cut is measured in the label's font.
    text->refresh(maximumLabelWidth);
    m_label = text;
    m_label->setToolTip(label);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    // Tests the member because the parameter has been moved from. An empty callback means a chip
    // that cannot be removed, without the button.
    if (m_onRemove) {
        m_remove = new QToolButton(this);
        m_remove->setAutoRaise(true);
        m_remove->setCursor(Qt::PointingHandCursor);
        m_remove->setIconSize(QSize(8, 8));
        m_remove->setFixedSize(14, 14);
        m_remove->setToolTip(QStringLiteral("Remove"));
        m_remove->setAccessibleName(QStringLiteral("Remove ") + label);
        connect(m_remove, &QToolButton::clicked, this, [this] {
            if (m_onRemove)
                m_onRemove();
        });
        row->addWidget(m_remove, 0, Qt::AlignVCenter);
    }
    setAccessibleName(label);
    refreshColors();
}

// The text as cut at the moment, possibly with an ellipsis; the full label is in the tooltip and
// the accessible name.
QString AttachmentChip::shownLabel() const
{
    return m_label->text();
}

QString AttachmentChip::shownSymbol() const
{
    return m_symbol->name();
}

void AttachmentChip::refreshColors()
{
    WidgetInk::setTextColor(m_label, SystemColors::label(palette()));
    // The icon is drawn in a fixed ink, so it has to be made anew for each palette.
    if (m_remove)
        m_remove->setIcon(Symbols::icon(QStringLiteral("xmark"), SystemColors::secondaryLabel(palette()), 8));
}

void AttachmentChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColors::label(palette());
    fill.setAlphaF(0.06f);
    const QRectF box(rect());
    QPainterPath capsule;
    // The radius follows the height, so the ends stay round at any size: a chip 24 high gets a
    // radius of 12.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, fill);
}

void AttachmentChip::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

} // namespace vesk
