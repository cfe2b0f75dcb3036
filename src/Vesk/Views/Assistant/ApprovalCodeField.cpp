/*
 * A plain text editor that grows with its text between two heights and scrolls beyond the upper
 * one. Each edit and each change of width leads to fit(), which measures the wrapped text and
 * fixes the height; widthChanged then tells the owner the new width.
 */
#include "Views/Assistant/ApprovalCodeField.h"

#include <QResizeEvent>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace vesk {

// The minimum must not exceed the maximum, as std::clamp requires.
ApprovalCodeField::ApprovalCodeField(int minimumHeight, int maximumHeight, QWidget *parent)
    : QPlainTextEdit(parent), m_minimumHeight(minimumHeight), m_maximumHeight(maximumHeight)
{
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // With no horizontal bar, a long unbroken word must be able to break anywhere.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &ApprovalCodeField::fit);
    fit();
}

int ApprovalCodeField::contentHeight() const
{
    qreal height = 0;
    // Blocks are summed because the plain text layout gives its document height in lines, not
    // pixels.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        height += blockBoundingRect(block).height();
    height += 2 * document()->documentMargin();
    const QMargins margins = contentsMargins();
    return int(std::ceil(height)) + margins.top() + margins.bottom();
}

QSize ApprovalCodeField::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), std::clamp(contentHeight(), m_minimumHeight, m_maximumHeight)};
}

QSize ApprovalCodeField::minimumSizeHint() const
{
    return {40, sizeHint().height()};
}

void ApprovalCodeField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // fit() changes the height and so causes another resize; that one stops here.
    if (event->size().width() != event->oldSize().width()) {
        // The wrapped lines change with the width: measure after the
        // document has been laid out at it.
        fit();
        emit widthChanged(event->size().width());
    }
}

void ApprovalCodeField::fit()
{
    // With bounds 44 and 220, content of 24 gives 44, 56 stays 56 and 328 gives 220.
    const int height = std::clamp(contentHeight(), m_minimumHeight, m_maximumHeight);
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

} // namespace vesk
