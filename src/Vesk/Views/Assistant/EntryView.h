#pragma once

#include "Agents/AgentEntry.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vesk {

class AgentThread;
class ApprovalCard;
class ApprovalEdits;
class AttachmentChip;
class MarkdownView;
class ToolCallRow;
class Workspace;

// One transcript row, drawn by its entry's kind: the user's message as a
// bubble under its chips, a reply as Markdown, a tool call, an approval
// card, a notice or a failure. An update of the same kind goes to the view
// already shown, so its own state (a row's expansion, a card's edit) stays.
class EntryView : public QWidget {
    Q_OBJECT
public:
    EntryView(Workspace &workspace, AgentThread &thread, const AgentEntry &entry, ApprovalEdits *edits,
              QWidget *parent = nullptr);

    const AgentEntry &entry() const { return m_entry; }
    void setEntry(const AgentEntry &entry);

    // Whether a row of this kind is drawn at all: thinking is not.
    static bool isShown(const AgentEntry::Kind &kind);

    // The view the row shows; none for other kinds.
    MarkdownView *reply() const;
    ToolCallRow *toolRow() const;
    ApprovalCard *approvalCard() const;
    // The user's text; none when it is empty.
    QLabel *bubble() const { return m_bubble; }
    const QList<AttachmentChip *> &chips() const { return m_chips; }
    // The text of a notice or a failure.
    QLabel *label() const { return m_label; }

private:
    void build();
    QWidget *buildUser(const AgentEntry::User &user);
    QWidget *buildLabel(const QString &symbol, const QString &text, bool failure);

    Workspace &m_workspace;
    QPointer<AgentThread> m_thread;
    AgentEntry m_entry;
    ApprovalEdits *m_edits;
    QVBoxLayout *m_layout;
    QWidget *m_view = nullptr;
    QLabel *m_bubble = nullptr;
    QLabel *m_label = nullptr;
    QList<AttachmentChip *> m_chips;
};

} // namespace vesk
