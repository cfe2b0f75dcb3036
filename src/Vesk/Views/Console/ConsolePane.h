#pragma once

#include <QWidget>

namespace vesk {

class ConsoleHeader;
class ConsoleInput;
class ConsoleTranscript;
class DebugBar;
class Workspace;

// The console area of a window: the title strip, the transcript, the
// debugger bar while R's browser is active, and the input row.
class ConsolePane : public QWidget {
    Q_OBJECT
public:
    explicit ConsolePane(Workspace &workspace, QWidget *parent = nullptr);

    ConsoleHeader *header() const { return m_header; }
    ConsoleTranscript *transcript() const { return m_transcript; }
    DebugBar *debugBar() const { return m_debugBar; }
    ConsoleInput *input() const { return m_input; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void statusChanged();

    Workspace &m_workspace;
    ConsoleHeader *m_header = nullptr;
    ConsoleTranscript *m_transcript = nullptr;
    DebugBar *m_debugBar = nullptr;
    ConsoleInput *m_input = nullptr;
};

} // namespace vesk
