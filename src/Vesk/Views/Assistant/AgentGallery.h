#pragma once

#include <QList>
#include <QPointer>
#include <QScrollArea>

class QLabel;
class QVBoxLayout;

namespace vesk {

class AgentCard;
class ClaudeCLI;
class SymbolView;
class Workspace;

// What the assistant shows while no conversation is selected: while the
// Claude Code CLI has not been found a line saying so, first; then a word
// on agents and a card per agent of the hub.
class AgentGallery : public QScrollArea {
    Q_OBJECT
public:
    explicit AgentGallery(Workspace &workspace, QWidget *parent = nullptr);

    static QString searchingText();
    static QString missingText();

    const QList<AgentCard *> &cards() const { return m_cards; }
    // The CLI status line's text; empty while it is hidden.
    QString statusText() const;
    QWidget *statusLine() const { return m_status; }

private:
    void rebuildCards();
    void refreshStatus();

    Workspace &m_workspace;
    QPointer<ClaudeCLI> m_cli;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QWidget *m_cardsBox;
    QVBoxLayout *m_cardsColumn;
    QList<AgentCard *> m_cards;
    QWidget *m_status;
    SymbolView *m_statusSymbol;
    QLabel *m_statusText;
};

} // namespace vesk
