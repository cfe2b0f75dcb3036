/*
 * Draws one transcript row from its entry. build() discards the old content widget and makes one
 * for the entry's kind, while setEntry() first tries to hand a changed entry to the widget already
 * there and falls back on build(). m_view holds what is shown; reply(), toolRow() and
 * approvalCard() are casts of it, so null means the row shows something else. m_bubble, m_label
 * and m_chips point into the tree under m_view and are reset along with it.
 */
#include "Views/Assistant/EntryView.h"

#include "Agents/AgentThread.h"
#include "App/Workspace.h"
#include "Views/Assistant/ApprovalCard.h"
#include "Views/Assistant/AttachmentChip.h"
#include "Views/Assistant/MarkdownView.h"
#include "Views/Assistant/ToolCallRow.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Assistant/PaneInk.h"
#include "Views/Assistant/WrappingPolicy.h"
#include "Views/FlowLayout.h"
#include "Views/SymbolView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// The user's text on a tinted rounded rectangle, as wide as its longest
// line up to the room there is.
class Bubble : public QLabel {
public:
    Bubble(const QString &text, QWidget *parent) : QLabel(parent)
    {
        // Shown as typed: a text such as "<b>" must not be taken for rich text.
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        setFont(SystemFonts::system(13));
        setContentsMargins(12, 8, 12, 8);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setCursor(Qt::IBeamCursor);
        setSizePolicy(wrappingPolicy(QSizePolicy::Preferred));
    }
    // Asks for the width of the longest line, so a short message gives a narrow bubble. A longest
    // line of 100 gives 100 + 12 + 12 + 2 = 126, and the height is the one the text needs at that
    // width.
    QSize sizeHint() const override
    {
        int widest = 0;
        const QFontMetrics metrics(font());
        // Measured line by line, as horizontalAdvance() on the whole text would add all lines up
        // into one.
        for (const QString &line : text().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const QMargins m = contentsMargins();
        const int width = widest + m.left() + m.right() + 2;
        return {width, heightForWidth(width)};
    }
    // The small minimum width lets a layout make the bubble narrower than its longest line; the
    // text then wraps.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner scope ends this painter before QLabel opens its own: a widget takes one
            // active painter at a time. The fill comes first so that the text lies on top of it.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor fill = SystemColors::accent(palette());
            fill.setAlphaF(0.12f);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 14, 14);
            painter.fillPath(shape, fill);
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

// The row copies the entry and guards the thread with a QPointer, so it can outlive the thread.
// The workspace and the edits are held bare and used again by later build() calls, so they have to
// outlive the row.
EntryView::EntryView(Workspace &workspace, AgentThread &thread, const AgentEntry &entry, ApprovalEdits *edits,
                     QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_thread(&thread), m_entry(entry), m_edits(edits),
      m_layout(new QVBoxLayout(this))
{
    // A row is never squeezed below its height: the transcript scrolls. Not
    // Fixed: a fixed row is capped at its size hint, the height of its
    // widest layout, so wrapped lines would be cut off.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    build();
}

// A Thinking entry still has its EntryView, but build() gives it no content and hides it.
bool EntryView::isShown(const AgentEntry::Kind &kind)
{
    return !std::holds_alternative<AgentEntry::Thinking>(kind);
}

// A user message, a notice or a failure has no in-place update and is rebuilt on each change.
void EntryView::setEntry(const AgentEntry &entry)
{
    // The id counts too: the same content under a new id must still replace m_entry.
    if (entry.id == m_entry.id && entry.kind == m_entry.kind)
        return;
    // Compared before m_entry is overwritten, after which the two indexes would be equal in any
    // case.
    const bool sameKind = entry.kind.index() == m_entry.kind.index();
    m_entry = entry;
    if (sameKind) {
        // The view can be missing although the kind is unchanged, since build() makes none once
        // the thread is gone. The local name hides the method, hence this->reply().
        if (const auto *reply = m_entry.get<AgentEntry::Assistant>(); reply && this->reply()) {
            this->reply()->setText(reply->text);
            return;
        }
        if (const auto *tool = m_entry.get<AgentEntry::Tool>(); tool && toolRow()) {
            toolRow()->setCall(tool->call);
            return;
        }
        if (const auto *card = m_entry.get<AgentEntry::Approval>(); card && approvalCard()) {
            approvalCard()->setApproval(card->approval);
            return;
        }
    }
    build();
}

// qobject_cast gives null for a missing view as well as for one of another class, so one check
// covers both.
MarkdownView *EntryView::reply() const { return qobject_cast<MarkdownView *>(m_view); }
ToolCallRow *EntryView::toolRow() const { return qobject_cast<ToolCallRow *>(m_view); }
ApprovalCard *EntryView::approvalCard() const { return qobject_cast<ApprovalCard *>(m_view); }

void EntryView::build()
{
    if (m_view) {
        // deleteLater() keeps the old view alive until control is back in the event loop, so its
        // own code may still be on the call stack. Out of the layout and hidden, it does not show
        // beside its successor meanwhile.
        m_layout->removeWidget(m_view);
        m_view->hide();
        m_view->deleteLater();
    }
    // Cleared ahead of the early return below, as they would otherwise point into the discarded
    // tree.
    m_view = nullptr;
    m_bubble = nullptr;
    m_label = nullptr;
    m_chips.clear();
    // Without its thread the row stays empty: an approval card needs a reference to it.
    if (!m_thread)
        return;
    AgentThread &thread = *m_thread;
    // Each alternative compiles to its own branch. A kind without one, such as Thinking, leaves
    // m_view null.
    std::visit(
        [&](const auto &kind) {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, AgentEntry::User>)
                m_view = buildUser(kind);
            else if constexpr (std::is_same_v<T, AgentEntry::Assistant>)
                m_view = new MarkdownView(m_workspace, kind.text, this);
            else if constexpr (std::is_same_v<T, AgentEntry::Tool>)
                m_view = new ToolCallRow(m_workspace, kind.call, this);
            else if constexpr (std::is_same_v<T, AgentEntry::Approval>)
                m_view = new ApprovalCard(thread, kind.approval, m_edits, this);
            else if constexpr (std::is_same_v<T, AgentEntry::Notice>)
                m_view = buildLabel(QStringLiteral("info.circle"), kind.text, false);
            else if constexpr (std::is_same_v<T, AgentEntry::Failure>)
                m_view = buildLabel(QStringLiteral("exclamationmark.triangle.fill"), kind.text, true);
        },
        m_entry.kind);
    if (m_view)
        m_layout->addWidget(m_view);
    // Runs on every rebuild, as the kind may have changed from a hidden one to a shown one or
    // back.
    setVisible(isShown(m_entry.kind));
    updateGeometry();
}

// Stacks the chips above the bubble. Either part is left out when it is empty, and m_bubble then
// stays null as build() set it.
QWidget *EntryView::buildUser(const AgentEntry::User &user)
{
    auto *block = new QWidget(this);
    auto *column = new QVBoxLayout(block);
    // The left margin keeps a long message off the row's left edge: in a row 400 wide the bubble
    // gets at most 360.
    column->setContentsMargins(40, 0, 0, 0);
    column->setSpacing(6);
    if (!user.attachments.isEmpty()) {
        // Wrapped at the bubble's edge: chips in one row would widen the
        // whole transcript past its pane.
        auto *chips = new QWidget(block);
        auto *flow = new FlowLayout(6, chips);
        flow->setRowAlignment(Qt::AlignRight);
        for (const AgentAttachment &attachment : user.attachments) {
            auto *chip = new AttachmentChip(attachment, {}, chips);
            m_chips.append(chip);
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
    if (!user.text.isEmpty()) {
        m_bubble = new Bubble(user.text, block);
        // With an alignment the layout gives the bubble its size hint instead of the full column,
        // so Bubble::sizeHint() decides its width.
        column->addWidget(m_bubble, 0, Qt::AlignRight);
    }
    return block;
}

// Notices and failures share this row. They differ in symbol and ink, and a failure's text can
// also be selected, for copying.
QWidget *EntryView::buildLabel(const QString &symbol, const QString &text, bool failure)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto ink = failure ? SymbolView::Ink(&SystemColors::red) : SymbolView::Ink(&SystemColors::secondaryLabel);
    auto *icon = new SymbolView(symbol, 12, ink, row);
    icon->setFixedSize(14, 14);
    // Aligned to the top, the icon stays beside the first line when the text wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    m_label = new QLabel(text, row);
    // A message may hold angle brackets, which QLabel's automatic detection could take for rich
    // text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(SystemFonts::system(12));
    m_label->setSizePolicy(wrappingPolicy());
    PaneInk::follow(m_label, failure ? PaneInk::Ink(&SystemColors::red) : PaneInk::Ink(&SystemColors::secondaryLabel));
    if (failure) {
        m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_label->setCursor(Qt::IBeamCursor);
    }
    layout->addWidget(m_label, 1);
    return row;
}

} // namespace vesk
