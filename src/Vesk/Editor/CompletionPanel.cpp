/*
 * Keeps one completion panel that controllers take over in turn. present records the new owner,
 * fills the model, measures the rows, places the window and selects a row. The rows mirror the
 * owner's filtered list, so a row number means the same on both sides. Selection changes made by
 * code are kept silent, while clicks and double clicks go to the owner. release ends an owner's
 * use of the panel.
 */
#include "Editor/CompletionPanel.h"

#include "Editor/CompletionController.h"
#include "Editor/CompletionItemDelegate.h"
#include "Editor/CompletionListModel.h"
#include "Editor/PopupGeometry.h"
#include "Editor/SignatureHintPanel.h"

#include <QFontMetricsF>
#include <QListView>
#include <QScrollBar>

namespace vesk {

namespace {

QPointer<CompletionPanel> &instance()
{
    // A QPointer clears itself when the panel is deleted, so shared then builds a new one and
    // existing returns null.
    static QPointer<CompletionPanel> panel;
    return panel;
}

} // namespace

CompletionPanel *CompletionPanel::shared()
{
    if (!instance())
        instance() = new CompletionPanel();
    return instance();
}

CompletionPanel *CompletionPanel::existing()
{
    return instance();
}

CompletionPanel::CompletionPanel()
    : FloatingPanel(9), m_list(new QListView(this)), m_model(new CompletionListModel(this)),
      m_delegate(new CompletionItemDelegate(this))
{
    resize(240, 120);
    m_delegate->setFontSize(m_fontSize);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // None of the list's parts takes focus, so keystrokes keep going to the editor while the list
    // is up.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->viewport()->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the view measure one row for all, which holds because the delegate gives every row the
    // same height.
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    // A slim scroller over the rows, without arrows or a track.
    m_list->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 9px; background: transparent; margin: 4px 3px 4px 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.55); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAccessibleName(QStringLiteral("Completions"));
    // Must come after setModel, which creates the selection model; setting another model later
    // would leave this connection on the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (m_owner && current.isValid())
                    m_owner->panelDidSelect(current.row());
            });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // Accepting hides the list, which comes back here through release and clears m_owner.
        if (m_owner && index.isValid())
            m_owner->accept(index.row());
    });
}

const QList<CompletionItem> &CompletionPanel::items() const
{
    return m_model->items();
}

qsizetype CompletionPanel::selectedRow() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CompletionPanel::present(const QList<CompletionItem> &items, const QString &token, qsizetype selected,
                              const QRect &anchor, qreal fontSize, QWidget *parent, CompletionController *owner)
{
    // The previous owner must learn that its list is gone, or it would go on treating it as
    // visible.
    if (m_owner && m_owner != owner)
        m_owner->panelWasTaken();
    m_owner = owner;
    m_token = token;
    m_fontSize = fontSize;
    if (parent)
        setPalette(parent->palette());
    // Set before measuring, because the widths and the row height below come from the delegate.
    m_delegate->setFontSize(fontSize);
    m_delegate->setToken(token);
    {
        // Selecting the first row of the new list is not the user's choice.
        const QSignalBlocker quiet(m_list->selectionModel());
        m_model->setItems(items);
    }

    const QFontMetricsF textMetrics(m_delegate->textFont());
    const QFontMetricsF detailMetrics(m_delegate->detailFont());
    qreal textWidth = 0;
    qreal detailWidth = 0;
    // Measures at most 300 rows to keep long lists quick; a wider text further down is shortened
    // by the delegate.
    for (qsizetype i = 0, measured = std::min<qsizetype>(items.size(), 300); i < measured; ++i) {
        textWidth = std::max(textWidth, textMetrics.horizontalAdvance(items[i].text));
        if (items[i].detail && !items[i].detail->isEmpty())
            detailWidth = std::max(detailWidth, detailMetrics.horizontalAdvance(*items[i].detail));
    }
    const QSize size = PopupGeometry::completionSize(items.size(), m_delegate->rowHeight(), textWidth, detailWidth);
    const QRect area = PopupGeometry::area(parent ? parent->window() : nullptr);
    QPoint origin = PopupGeometry::completionOrigin(anchor, size, area);
    // Moves the list clear of a visible signature hint, so the two do not cover each other.
    if (const SignatureHintPanel *hint = SignatureHintPanel::existing(); hint && hint->isVisible())
        origin = PopupGeometry::clearOf(origin, size, anchor, hint->geometry(), area);
    attach(parent);
    setGeometry(QRect(origin, size));
    // Leaves 5 pixels free above and below the rows: a 120 high panel gets a 110 high list.
    m_list->setGeometry(0, 5, size.width(), size.height() - 10);
    show();
    raise();
    // Last, so that scrolling to the row works with the list's final height.
    select(selected);
}

void CompletionPanel::select(qsizetype row)
{
    // An index outside the list leaves the selection as it is.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(int(row));
    // Blocking keeps the owner from hearing of its own change, but it also silences the view's own
    // repaint, hence the explicit update below.
    const QSignalBlocker quiet(m_list->selectionModel());
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(index);
    m_list->viewport()->update();
}

void CompletionPanel::release(CompletionController *owner)
{
    // A controller that has lost the panel must not close the list another one is showing.
    if (m_owner != owner)
        return;
    m_owner = nullptr;
    hide();
}

} // namespace vesk
