#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace vesk {

class AgentThread;

// The capsule at a script's foot while the inline assist's conversation
// works: a spinner, what the agent is doing ("Working" when it does not
// say) and Stop, which runs `cancel`.
class InlineAssistProgress : public QWidget {
    Q_OBJECT
public:
    InlineAssistProgress(AgentThread &thread, std::function<void()> cancel, QWidget *parent = nullptr);

    AgentThread *thread() const { return m_thread; }
    QString text() const;
    QPushButton *stopButton() const { return m_stop; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    QPointer<AgentThread> m_thread;
    std::function<void()> m_cancel;
    QLabel *m_text = nullptr;
    QPushButton *m_stop = nullptr;
};

} // namespace vesk
