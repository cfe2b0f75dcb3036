#pragma once

#include "Views/Assistant/ApprovalEdits.h"

#include <QPointer>
#include <QWidget>

class QShortcut;
class QVBoxLayout;

namespace vesk {

class AgentGallery;
class AgentThread;
class AssistantHeader;
class ThreadView;
class Workspace;

// The assistant column: the header over the selected conversation, or the
// agent gallery while none is selected. Another conversation gets a view
// of its own. The pane keeps the edits of pending approval cards and owns
// the approval shortcut, which acts on the shown conversation's oldest
// pending card and is enabled only while there is one.
class AssistantPane : public QWidget {
    Q_OBJECT
public:
    explicit AssistantPane(Workspace &workspace, QWidget *parent = nullptr);

    AssistantHeader *header() const { return m_header; }
    // One of the two is shown.
    ThreadView *threadView() const;
    AgentGallery *gallery() const;
    QShortcut *approveShortcut() const { return m_approve; }
    ApprovalEdits &edits() { return m_edits; }

private:
    void showSelection();
    void refreshShortcut();

    Workspace &m_workspace;
    QVBoxLayout *m_column;
    AssistantHeader *m_header;
    QPointer<AgentThread> m_shown;
    QPointer<ThreadView> m_threadView;
    QPointer<AgentGallery> m_gallery;
    QShortcut *m_approve;
    ApprovalEdits m_edits;
};

} // namespace vesk
