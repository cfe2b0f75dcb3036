#pragma once

#include "Agents/AgentProfile.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace vesk {

class Workspace;

// One agent in the gallery: its symbol, name and tagline and its starter
// prompts. A click on the card starts a conversation with the agent; a
// starter starts one and sends the starter as its first message.
class AgentCard : public QWidget {
    Q_OBJECT
public:
    AgentCard(Workspace &workspace, const AgentProfile &profile, QWidget *parent = nullptr);

    const AgentProfile &profile() const { return m_profile; }
    bool isHovering() const { return m_hovering; }
    const QList<QAbstractButton *> &starters() const { return m_starters; }

    // A click on the card outside its starters.
    void start();
    void startWith(const QString &starter);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Workspace &m_workspace;
    AgentProfile m_profile;
    bool m_hovering = false;
    bool m_pressed = false;
    QList<QAbstractButton *> m_starters;
};

} // namespace vesk
