#pragma once

#include <QWidget>

class QToolButton;

namespace vesk {

class Workspace;

// The toolbar's pair of buttons: Run sources the selected script (knits an
// R Markdown one), Stop interrupts R. Run is there once the window can
// source scripts.
class RunControls : public QWidget {
    Q_OBJECT
public:
    explicit RunControls(Workspace &workspace, QWidget *parent = nullptr);

    QToolButton *runButton() const { return m_run; }
    QToolButton *stopButton() const { return m_stop; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void run();

    Workspace &m_workspace;
    QToolButton *m_run = nullptr;
    QToolButton *m_stop = nullptr;
};

} // namespace vesk
