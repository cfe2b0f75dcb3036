/*
 * Shows a card for each agent profile in a scrolling column, with a status row on top while the
 * CLI has not been found. The constructor builds the fixed parts, connects the signals and then
 * calls rebuildCards() and refreshStatus() itself, so the first display and later changes take the
 * same path. A change of profiles replaces all the cards; a change in the CLI touches only the
 * status row.
 */
#include "Views/Assistant/AgentGallery.h"

#include "Agents/AgentHub.h"
#include "Views/Assistant/AgentCard.h"
#include "Views/Assistant/PaneInk.h"
#include "Views/Assistant/WrappingPolicy.h"
#include "Agents/ClaudeCLI.h"
#include "App/Workspace.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

AgentGallery::AgentGallery(Workspace &workspace, QWidget *parent)
    : QScrollArea(parent), m_workspace(workspace), m_cli(workspace.claudeCLI())
{
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the labels wrap to it. With the horizontal bar
    // off, wider content could not be scrolled into view.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Created without a parent; setWidget() below hands it to the scroll area, which then owns it.
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(14);

    auto *intro = new QVBoxLayout;
    intro->setContentsMargins(0, 0, 0, 4);
    intro->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Agents for your R session"), m_content);
    title->setTextFormat(Qt::PlainText);
    title->setFont(SystemFonts::system(15, QFont::DemiBold));
    intro->addWidget(title);
    auto *words = new QLabel(QStringLiteral("Agents read your workspace and propose code. They run it after you approve, "
                                            "unless you turn on Auto-run."),
                             m_content);
    words->setTextFormat(Qt::PlainText);
    words->setWordWrap(true);
    words->setFont(SystemFonts::system(12));
    words->setSizePolicy(wrappingPolicy());
    PaneInk::follow(words, &SystemColors::secondaryLabel);
    intro->addWidget(words);
    m_column->addLayout(intro);

    // The cards have a box of their own, so a rebuild can append to its column without minding the
    // rows around it.
    m_cardsBox = new QWidget(m_content);
    m_cardsColumn = new QVBoxLayout(m_cardsBox);
    m_cardsColumn->setContentsMargins(0, 0, 0, 0);
    m_cardsColumn->setSpacing(14);
    m_column->addWidget(m_cardsBox);

    m_status = new QWidget(m_content);
    auto *status = new QHBoxLayout(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(6);
    m_statusSymbol = new SymbolView(QStringLiteral("info.circle"), 12, &SystemColors::secondaryLabel, m_status);
    m_statusSymbol->setFixedSize(14, 14);
    status->addWidget(m_statusSymbol, 0, Qt::AlignTop);
    m_statusText = new QLabel(m_status);
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setWordWrap(true);
    m_statusText->setFont(SystemFonts::system(12));
    m_statusText->setSizePolicy(wrappingPolicy());
    PaneInk::follow(m_statusText, &SystemColors::secondaryLabel);
    status->addWidget(m_statusText, 1);
    // First, where it is in view: without the CLI no card can start.
    m_column->insertWidget(0, m_status);
    // Takes up the spare height, keeping the rows together at the top when they are shorter than
    // the viewport.
    m_column->addStretch(1);
    // Called once the content has its layout, as QScrollArea requires for the content to be sized
    // properly.
    setWidget(m_content);

    connect(&workspace.agents(), &AgentHub::profilesChanged, this, &AgentGallery::rebuildCards);
    // The CLI object may be null. Nothing then triggers a refresh, and the status stays at the
    // missing text.
    if (m_cli) {
        connect(m_cli, &ClaudeCLI::executableChanged, this, &AgentGallery::refreshStatus);
        connect(m_cli, &ClaudeCLI::isSearchingChanged, this, &AgentGallery::refreshStatus);
    }
    rebuildCards();
    refreshStatus();
}

QString AgentGallery::searchingText()
{
    return QStringLiteral("Looking for the Claude Code CLI\u2026");
}

QString AgentGallery::missingText()
{
    return QStringLiteral("Agents need the Claude Code CLI. Install it, then set its path in Settings if Vesk "
                          "can\u2019t find it.");
}

QString AgentGallery::statusText() const
{
    // isHidden() is true only for a row hidden explicitly, so the text is also returned while the
    // gallery itself is not on screen; isVisible() would be false then.
    return m_status->isHidden() ? QString() : m_statusText->text();
}

void AgentGallery::rebuildCards()
{
    for (AgentCard *card : std::as_const(m_cards)) {
        m_cardsColumn->removeWidget(card);
        card->hide();
        // Deletion waits for the event loop, so a card whose own click led here can finish its
        // handler. Until then it is hidden and out of the column, and does not show beside its
        // successors.
        card->deleteLater();
    }
    m_cards.clear();
    // Cards appear in the order of the profiles; with no profiles the box stays empty.
    for (const AgentProfile &profile : m_workspace.agents().profiles()) {
        auto *card = new AgentCard(m_workspace, profile, m_cardsBox);
        m_cards.append(card);
        m_cardsColumn->addWidget(card);
    }
}

void AgentGallery::refreshStatus()
{
    // A null CLI object counts the same as one without an executable.
    const bool found = m_cli && m_cli->executable().has_value();
    // Once the CLI is found the row keeps its old words, which statusText() does not report while
    // the row is hidden.
    m_status->setVisible(!found);
    if (found)
        return;
    // With no executable, a running search shows the magnifying glass and the searching text; a
    // finished search or a null CLI shows the missing text.
    const bool searching = m_cli && m_cli->isSearching();
    m_statusSymbol->setName(searching ? QStringLiteral("magnifyingglass") : QStringLiteral("info.circle"));
    m_statusText->setText(searching ? searchingText() : missingText());
}

} // namespace vesk
