#include "Views/Assistant/MarkdownList.h"

#include "Support/SystemColors.h"
#include "Support/WidgetInk.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>

namespace vesk {

MarkdownList::MarkdownList(const QStringList &items, bool ordered, ReplyTextView::LinkHandler onLink, QWidget *parent)
    : QWidget(parent), m_onLink(std::move(onLink)), m_grid(new QGridLayout(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(6);
    m_grid->setVerticalSpacing(3);
    m_grid->setColumnStretch(1, 1);
    setItems(items, ordered);
}

QString MarkdownList::marker(qsizetype index, bool ordered)
{
    return ordered ? QString::number(index + 1) + u'.' : QStringLiteral("\u2022");
}

void MarkdownList::setItems(const QStringList &items, bool ordered)
{
    while (m_items.size() > items.size()) {
        delete m_items.takeLast();
        delete m_markers.takeLast();
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i == m_items.size()) {
            auto *mark = new QLabel(this);
            mark->setTextFormat(Qt::PlainText);
            auto *text = new ReplyTextView(this);
            text->setLinkHandler(m_onLink);
            // Marker and text start on one line: same font, no insets.
            m_grid->addWidget(mark, int(i), 0, Qt::AlignTop | Qt::AlignLeft);
            m_grid->addWidget(text, int(i), 1);
            m_markers.append(mark);
            m_items.append(text);
        }
        m_markers[i]->setText(marker(i, ordered));
        m_items[i]->setMarkdown(items[i]);
    }
    refreshColors();
}

QStringList MarkdownList::markers() const
{
    QStringList out;
    for (const QLabel *mark : m_markers)
        out.append(mark->text());
    return out;
}

int MarkdownList::heightForWidth(int width) const
{
    return m_grid->totalHeightForWidth(width);
}

void MarkdownList::refreshColors()
{
    for (QLabel *mark : m_markers)
        WidgetInk::setTextColor(mark, SystemColors::secondaryLabel(palette()));
}

void MarkdownList::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

} // namespace vesk
