/*
 * Shows one proposed change and hands the user's decision to the workspace's ProposalReview. The
 * proposal is copied at construction and does not change afterwards, while the reminder is read
 * from the review each time refresh() runs. The two buttons only call the review; the bar does not
 * close itself, so its owner has to remove it when the proposal changes. refresh() runs at the end
 * of construction, when the reminder changes and on a new palette.
 */
#include "Views/Documents/ProposalBar.h"

#include "Keys/KeyBindings.h"
#include "App/Workspace.h"
#include "App/ProposalReview.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/SymbolView.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

ProposalBar::ProposalBar(Workspace &workspace, const ScriptProposal &proposal, QWidget *parent)
    : Capsule(parent, Look::floating), m_workspace(workspace), m_proposal(proposal)
{
    QHBoxLayout *row = this->row();
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(12);

    auto *text = new QWidget(this);
    text->setMaximumWidth(360);
    auto *lines = new QVBoxLayout(text);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    m_title = new QLabel(m_proposal.agent + QStringLiteral(" suggests a change"), text);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(SystemFonts::system(12, QFont::DemiBold));
    lines->addWidget(m_title);
    // The warning symbol and the text share a widget of their own, so that hiding it takes the
    // whole second line out of the layout, spacing included.
    m_detailRow = new QWidget(text);
    auto *detail = new QHBoxLayout(m_detailRow);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(4);
    m_warning = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 10, &SystemColors::orange, m_detailRow);
    detail->addWidget(m_warning, 0, Qt::AlignTop);
    m_detail = new ElidedLabel(m_detailRow);
    m_detail->setTextFont(SystemFonts::system(10.5));
    m_detail->setMaximumLines(2);
    // Ignored drops the text's own width wish, so a long explanation does not stretch the capsule.
    // The minimum below gives the line a width to start from, and the column around it ends at
    // 360.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_detail->setMinimumWidth(200);
    detail->addWidget(m_detail, 1);
    lines->addWidget(m_detailRow);
    row->addWidget(text, 1);

    m_discard = new QPushButton(QStringLiteral("Discard"), this);
    m_discard->setAutoDefault(false);
    m_discard->setToolTip(KeyBindings::withShortcut(QStringLiteral("Discard the change"), KeyCommand::discardProposal));
    m_accept = new QPushButton(QStringLiteral("Accept"), this);
    m_accept->setAutoDefault(false);
    m_accept->setToolTip(KeyBindings::withShortcut(QStringLiteral("Keep the change"), KeyCommand::acceptProposal));
    row->addWidget(m_discard);
    row->addWidget(m_accept);
    // The target is the review, not the bar, so the press acts on whatever proposal the review
    // holds at that time.
    connect(m_discard, &QPushButton::clicked, &m_workspace.proposals(), &ProposalReview::rejectProposal);
    connect(m_accept, &QPushButton::clicked, &m_workspace.proposals(), &ProposalReview::acceptProposal);
    connect(&m_workspace.proposals(), &ProposalReview::reviewReminderChanged, this, &ProposalBar::refresh);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
    refresh();
}

QString ProposalBar::title() const
{
    return m_title->text();
}

QString ProposalBar::detail() const
{
    // isHidden() looks at the row's own flag, so the answer is right even before the bar is on
    // screen. A hidden row counts as no detail.
    return m_detailRow->isHidden() ? QString() : m_detail->text();
}

bool ProposalBar::showsReminder() const
{
    // Both are checked because each is hidden on its own: an explanation without a reminder shows
    // the row but not the symbol.
    return !m_detailRow->isHidden() && !m_warning->isHidden();
}

void ProposalBar::refresh()
{
    const std::optional<QString> &reminder = m_workspace.proposals().reviewReminder();
    // A missing explanation and an empty one are treated alike, so neither leaves an empty second
    // line.
    const bool explained = m_proposal.explanation && !m_proposal.explanation->isEmpty();
    m_detailRow->setVisible(reminder || explained);
    m_warning->setVisible(reminder.has_value());
    // The reminder wins over the explanation, which comes back once the reminder is cleared.
    m_detail->setText(reminder ? *reminder : explained ? *m_proposal.explanation : QString());
    m_detail->setColor(SystemColors::secondaryLabel(palette()));
    WidgetInk::setTextColor(m_title, SystemColors::label(palette()));
    // The prominent button wears the accent colour.
    const QColor accent = SystemColors::accent(palette());
    // The style sheet holds the colours as text and does not follow the palette, so it is written
    // again on each refresh. The second colour is the darker one for the pressed state.
    m_accept->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                           " padding: 4px 14px; font-weight: 600; }"
                                           "QPushButton:pressed { background: %2; }")
                                .arg(accent.name(), accent.darker(115).name()));
    // The second line may have come or gone, which changes the height the capsule needs.
    adjustSize();
}

void ProposalBar::changeEvent(QEvent *event)
{
    Capsule::changeEvent(event);
    // The colours set in refresh() were resolved from the old palette and have to be taken from
    // the new one.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

} // namespace vesk
