#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace vesk {

class SymbolView;
class Workspace;

// The navigator's filter text on a faint capsule: a leading symbol, the
// field bound to the workspace's filter, and a clear button while there is
// text. It takes the keyboard focus only when clicked.
class NavigatorFilterField : public QWidget {
    Q_OBJECT
public:
    explicit NavigatorFilterField(Workspace &workspace, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow();
    void paintIcons();

    Workspace &m_workspace;
    SymbolView *m_symbol = nullptr;
    QLineEdit *m_field = nullptr;
    QToolButton *m_clear = nullptr;
};

} // namespace vesk
