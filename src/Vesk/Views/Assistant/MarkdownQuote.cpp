/*
 * Shows a quote as a whole MarkdownView inside a left margin, with a bar painted in that margin.
 * The inner view can make quotes of its own, so they nest, each with its bar and indent.
 */
#include "Views/Assistant/MarkdownQuote.h"

#include "Views/Assistant/MarkdownView.h"
#include "Views/Assistant/PaneInk.h"
#include "Support/SystemColors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

MarkdownQuote::MarkdownQuote(Workspace &workspace, const QString &text, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(indent, 0, 0, 0);
    row->setSpacing(0);
    m_content = new MarkdownView(workspace, text, this);
    PaneInk::follow(m_content, &SystemColors::secondaryLabel);
    row->addWidget(m_content);
}

void MarkdownQuote::setText(const QString &text)
{
    m_content->setText(text);
}

// The layout takes off the indent first: at a width of 300 the content is measured at 288.
int MarkdownQuote::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

void MarkdownQuote::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    // Half the width as radius rounds the ends fully. The division is by 2.0, as 3 / 2 in integers
    // would give 1 instead of 1.5.
    bar.addRoundedRect(QRectF(0, 0, barWidth, height()), barWidth / 2.0, barWidth / 2.0);
    painter.fillPath(bar, SystemColors::tertiaryLabel(palette()));
}

} // namespace vesk
