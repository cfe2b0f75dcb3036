#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QMenu;
class QToolButton;

namespace vesk {

class AgentHub;
class AgentThread;
class SymbolView;
class Workspace;

// The assistant's top bar: the conversations menu, named after the agent of
// the selected conversation, and while one is selected its Auto-run switch
// (for agents that run code), a new conversation with the same agent and
// the close button. What does not apply is left out, never disabled. The
// menu marks every conversation that waits for an approval or is at work,
// and tells apart those of the same title.
class AssistantHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 40;

    explicit AssistantHeader(Workspace &workspace, QWidget *parent = nullptr);

    // The conversations in the menu's order: latest `updated` first, ties
    // in the hub's order.
    static QList<AgentThread *> menuOrder(const QList<AgentThread *> &threads);
    // What follows the title of a conversation that waits for an approval,
    // and of one whose agent is at work.
    static QString waitingSuffix();
    static QString busySuffix();
    // The menu's text for each of `ordered`: the title, for titles that
    // more than one conversation has also the time of its last activity
    // (and a number where even that is shared), then the state's suffix.
    static QStringList menuTexts(const QList<AgentThread *> &ordered);

    QToolButton *menuButton() const { return m_menuButton; }
    QMenu *menu() const { return m_menu; }
    SymbolView *menuSymbol() const { return m_tileSymbol; }
    QLabel *menuTitle() const { return m_title; }
    QAbstractButton *autoRunButton() const { return m_autoRun; }
    QToolButton *newButton() const { return m_new; }
    QToolButton *closeButton() const { return m_close; }

    // Fills the menu from the hub as it is now.
    void buildMenu();

private:
    void follow();
    void refresh();

    Workspace &m_workspace;
    AgentHub &m_hub;
    QPointer<AgentThread> m_shown; // the selected conversation whose signals are followed
    QToolButton *m_menuButton;
    QMenu *m_menu;
    SymbolView *m_tileSymbol;
    QLabel *m_title;
    QAbstractButton *m_autoRun;
    QToolButton *m_new;
    QToolButton *m_close;
    QList<QMetaObject::Connection> m_threadConnections;
};

} // namespace vesk
