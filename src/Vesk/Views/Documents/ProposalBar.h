#pragma once

#include "Documents/ScriptProposal.h"
#include "Views/Controls/Capsule.h"

class QLabel;
class QPushButton;

namespace vesk {

class ElidedLabel;
class SymbolView;
class Workspace;

// The capsule at the foot of a script's editor while an agent's change to
// that script waits for review: who suggests it, their explanation or the
// reminder of a refused action, and "Discard" and "Accept". The host binds
// their keys (Escape, Ctrl+Alt+Shift+Return).
class ProposalBar : public Capsule {
    Q_OBJECT
public:
    ProposalBar(Workspace &workspace, const ScriptProposal &proposal, QWidget *parent = nullptr);

    QString title() const;
    // The reminder, else the explanation; empty with neither.
    QString detail() const;
    bool showsReminder() const;
    QPushButton *discardButton() const { return m_discard; }
    QPushButton *acceptButton() const { return m_accept; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    Workspace &m_workspace;
    ScriptProposal m_proposal;
    QLabel *m_title = nullptr;
    QWidget *m_detailRow = nullptr;
    SymbolView *m_warning = nullptr;
    ElidedLabel *m_detail = nullptr;
    QPushButton *m_discard = nullptr;
    QPushButton *m_accept = nullptr;
};

} // namespace vesk
