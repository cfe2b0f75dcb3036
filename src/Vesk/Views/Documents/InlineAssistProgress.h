#pragma once

#include "Views/Controls/Capsule.h"

#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;

namespace vesk {

class AgentThread;
class BusySpinner;
class SymbolView;

// The capsule over a script, where the inline assist bar stood, from the
// moment the request is sent until its proposal arrives: while the
// conversation works a spinner, what the agent is doing ("Working" when it
// does not say) and Stop; once it has failed the failure in red and Close.
// Both buttons run `cancel`.
class InlineAssistProgress : public Capsule {
    Q_OBJECT
public:
    // The widest the capsule grows; a longer failure wraps.
    static constexpr int widest = 560;

    InlineAssistProgress(AgentThread &thread, std::function<void()> cancel, QWidget *parent = nullptr);

    AgentThread *thread() const { return m_thread; }
    QString text() const;
    bool showsFailure() const { return m_failed; }
    // "Stop" while working, "Close" after a failure.
    QPushButton *stopButton() const { return m_stop; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    QPointer<AgentThread> m_thread;
    std::function<void()> m_cancel;
    BusySpinner *m_spinner = nullptr;
    SymbolView *m_warning = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_stop = nullptr;
    bool m_failed = false;
};

} // namespace vesk
