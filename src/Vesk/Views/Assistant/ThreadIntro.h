#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace vesk {

class AgentThread;

// The head of an empty conversation: the agent's name, symbol and tagline
// and a button per starter, which sends it as the first message.
class ThreadIntro : public QWidget {
    Q_OBJECT
public:
    explicit ThreadIntro(AgentThread &thread, QWidget *parent = nullptr);

    QLabel *name() const { return m_name; }
    QLabel *tagline() const { return m_tagline; }
    const QList<QPushButton *> &starters() const { return m_starters; }

private:
    QPointer<AgentThread> m_thread;
    QLabel *m_name;
    QLabel *m_tagline;
    QList<QPushButton *> m_starters;
};

} // namespace vesk
