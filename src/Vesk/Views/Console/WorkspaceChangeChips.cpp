/*
 * Lays out a chip for each of the first changes and one label that counts the rest. Everything is
 * built in the constructor, so a different list of changes needs a new widget. A chip's click ends
 * in open(), which shows data as a document and any other object by making it the focused one.
 */
#include "Views/Console/WorkspaceChangeChips.h"

#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "R/RLiteral.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Console/WorkspaceChangeChip.h"
#include "Views/FlowLayout.h"
#include "Views/Hover/RowHoverCards.h"

#include <QLabel>

namespace vesk {

WorkspaceChangeChips::WorkspaceChangeChips(Workspace &workspace, const QList<WorkspaceChange> &changes, int limit,
                                           QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *flow = new FlowLayout(5, this);
    flow->setContentsMargins(0, 1, 0, 0);
    // A negative limit counts as 0. Five changes with a limit of 3 give three chips and "+2 more";
    // with a limit of 8 they give five chips and no label.
    const qsizetype shown = std::min<qsizetype>(std::max(limit, 0), changes.size());
    m_cards = new RowHoverCards(workspace, this);
    for (qsizetype i = 0; i < shown; ++i) {
        auto *chip = new WorkspaceChangeChip(changes[i], this);
        // Copied for the click handler, as the list belongs to the caller. The workspace is
        // captured by reference and must outlive the chips.
        const WorkspaceChange change = changes[i];
        connect(chip, &WorkspaceChangeChip::clicked, this, [&workspace, change] { open(workspace, change); });
        // A removed object is gone: nothing to describe.
        if (chip->isInteractive())
            m_cards->watch(chip, change.name);
        m_chips.append(chip);
        flow->addWidget(chip);
    }
    if (changes.size() > shown) {
        m_more = new QLabel(moreText(changes.size() - shown), this);
        m_more->setFont(SystemFonts::system(11));
        WidgetInk::setTextColor(m_more, SystemColors::secondaryLabel(palette()));
        m_more->setContentsMargins(4, 0, 4, 0);
        // As tall as a chip, so the text lines up with the chips beside it.
        m_more->setFixedHeight(WorkspaceChangeChip::chipHeight);
        flow->addWidget(m_more);
    }
}

QString WorkspaceChangeChips::moreText(qsizetype hidden)
{
    return QStringLiteral("+") + QString::number(hidden) + QStringLiteral(" more");
}

void WorkspaceChangeChips::open(Workspace &workspace, const WorkspaceChange &change)
{
    if (change.kind == WorkspaceChange::Kind::Removed)
        return;
    if (change.isData) {
        workspace.documents().openData(RLiteral::name(change.name), change.name);
        return;
    }
    // Other objects show in the workspace navigator, which follows the
    // focused object.
    workspace.viewState().setFocusedObject(change.name);
}

} // namespace vesk
