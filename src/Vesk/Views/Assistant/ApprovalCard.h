#pragma once

#include "Agents/AgentApproval.h"

#include <QPointer>
#include <QWidget>
#include <utility>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vesk {

class AgentThread;
class ApprovalCodeField;
class ApprovalEdits;
class ConsoleTextView;

// The row in which the user lets an agent run code or install packages:
// what it asks and why, the code (editable while a run request waits),
// Skip and Run or Install, and once decided the outcome. Decisions go to
// the conversation; the card redraws from the entry it is given.
class ApprovalCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int editorMinimumHeight = 44;
    static constexpr int editorMaximumHeight = 220;
    static constexpr qreal codePoints = 12;

    // `edits` (not owned) keeps what the user typed across cards of the
    // same approval; none keeps it in this card only.
    ApprovalCard(AgentThread &thread, const AgentApproval &approval, ApprovalEdits *edits, QWidget *parent = nullptr);

    const AgentApproval &approval() const { return m_approval; }
    void setApproval(const AgentApproval &approval);

    // The pieces of `code` split at "\n", less one for a final "\n", at
    // least 1.
    static qsizetype lineCount(const QString &code);
    // Whether the code is taller than the editor shows; `width` is the
    // editor's laid-out width, 0 before its first layout.
    static bool codeScrolls(const QString &code, qreal width);
    static QString scrollHint(qsizetype lines);
    // The symbol and text of a decided card's last line: what was decided,
    // then what became of the run. Empty while the card waits.
    static std::pair<QString, QString> outcomeLine(const AgentApproval &approval);

    // The editable code, or the approval's code where there is no editor.
    QString code() const;
    ApprovalCodeField *editor() const { return m_editor; }
    ConsoleTextView *readOnlyCode() const { return m_readOnly; }
    QLabel *hint() const { return m_hint; }
    // Whether the scroll hint is shown.
    bool showsHint() const;
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *runButton() const { return m_run; }
    QCheckBox *autoRunBox() const { return m_autoRun; }
    // The Auto-run box's words, shown whole where there is room.
    static QString autoRunText();
    QLabel *outcome() const { return m_outcome; }
    QWidget *purposeView() const { return m_purpose; }

    // Run or Install, when enabled; whether it decided.
    bool approve();
    void skip();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void codeEdited();
    void refreshRun();
    void refreshHint();
    void syncAutoRun();
    void placeAutoRun();
    bool isRun() const { return m_approval.kind == AgentApproval::Kind::RunCode; }
    bool isPending() const { return m_approval.decision == AgentApproval::Decision::Pending; }

    QPointer<AgentThread> m_thread;
    AgentApproval m_approval;
    ApprovalEdits *m_edits;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
    QWidget *m_purpose = nullptr;
    ApprovalCodeField *m_editor = nullptr;
    ConsoleTextView *m_readOnly = nullptr;
    QLabel *m_hint = nullptr;
    QWidget *m_hintRow = nullptr;
    int m_codeWidth = 0; // the editor's laid-out width; 0 before its first layout
    QHBoxLayout *m_footer = nullptr;
    QHBoxLayout *m_boxRow = nullptr; // holds the box when the card is narrow
    QPushButton *m_skip = nullptr;
    QPushButton *m_run = nullptr;
    QCheckBox *m_autoRun = nullptr;
    QLabel *m_outcome = nullptr;
};

} // namespace vesk
