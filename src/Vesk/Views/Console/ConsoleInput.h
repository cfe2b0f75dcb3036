#pragma once

#include "R/RSession.h"

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace vesk {

class CodeEditorView;
class FindBar;
class Workspace;

// The console's input row: a prompt that tells what the input does now, the
// code editor in its console mode bound to the workspace's console input,
// and the switch between running R code and asking the Analyst. Its keys
// are the editor's; submitting and the history are the workspace's.
class ConsoleInput : public QWidget {
    Q_OBJECT
public:
    struct Prompt {
        // A text ("›", "Browse[2]"), or else a symbol's name.
        QString text;
        QString symbol;
        bool bold = false;
        // Orange for R's browser and R waiting for input, else the accent.
        bool orange = false;

        friend bool operator==(const Prompt &, const Prompt &) = default;
    };

    ConsoleInput(Workspace &workspace, qreal fontSize, QWidget *parent = nullptr);

    static Prompt prompt(const RSession::Status &status, bool askMode);
    // `working`: RSession::isWorking(), as the toolbar reads it.
    static QString placeholder(const RSession::Status &status, bool working, bool askMode);
    // "Queued, runs next: cat(1)" and how many more wait; empty for none.
    static QString queuedText(const QStringList &queued);
    QLabel *queuedLabel() const { return m_queued; }

    void setFontSize(qreal fontSize);
    qreal fontSize() const { return m_fontSize; }

    CodeEditorView *editor() const { return m_editor; }
    // Over the input, shown by the find keys and menu items.
    FindBar *findBar() const { return m_findBar; }
    QLabel *promptLabel() const { return m_prompt; }
    const Prompt &shownPrompt() const { return m_shownPrompt; }
    QToolButton *rButton() const { return m_r; }
    QToolButton *askButton() const { return m_ask; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void configureEditor();

    Workspace &m_workspace;
    qreal m_fontSize;
    QLabel *m_prompt = nullptr;
    QLabel *m_queued = nullptr;
    Prompt m_shownPrompt;
    CodeEditorView *m_editor = nullptr;
    FindBar *m_findBar = nullptr;
    QToolButton *m_r = nullptr;
    QToolButton *m_ask = nullptr;
};

} // namespace vesk
