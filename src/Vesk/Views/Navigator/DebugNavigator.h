#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace vesk {

class DebugFrameRow;
class DebugVariableRow;
class PaneEmptyState;
class Workspace;

// The Debugger tab: while R is paused in its debugger, the call stack
// (the frame being browsed on top) and the variables of the frame
// inspected, highlighted: the browsed one, or the one clicked, whose
// paused line then shows in the editor. Outside the debugger, how to start
// debugging and the switch of debug on error.
class DebugNavigator : public QWidget {
    Q_OBJECT
public:
    explicit DebugNavigator(Workspace &workspace, QWidget *parent = nullptr);

    PaneEmptyState *emptyState() const { return m_empty; }
    // Whether the call stack and the variables are shown.
    bool showsStack() const;
    // Top first.
    QList<DebugFrameRow *> frameRows() const { return m_frames; }
    QList<DebugVariableRow *> variableRows() const { return m_variables; }
    QList<QLabel *> sectionTitles() const { return m_titles; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void updateSuggestion();

    Workspace &m_workspace;
    QStackedLayout *m_stack = nullptr;
    PaneEmptyState *m_empty = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<DebugFrameRow *> m_frames;
    QList<DebugVariableRow *> m_variables;
    QList<QLabel *> m_titles;
};

} // namespace vesk
