#pragma once

#include "App/DebugState.h"
#include "Keys/KeyCommand.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace vesk {

class ElidedLabel;
class Workspace;

// While R's browser is active: where execution is paused, and the five
// browser commands (next, step into, finish, continue, stop), each sent to
// R as its one-letter command. The bar binds no keys; its help texts name
// the menu's.
class DebugBar : public QWidget {
    Q_OBJECT
public:
    struct Command {
        QString title;
        QString symbol;
        QString letter;
        QString help;
        KeyCommand key;
    };
    // In the order they show.
    static const QList<Command> &commands();

    explicit DebugBar(Workspace &workspace, QWidget *parent = nullptr);

    // "Paused in f(x) · analysis.R:12", "Paused in f(x)", "Paused".
    static QString location(const std::optional<DebugState> &debug);

    QString locationText() const;
    // In the order of commands().
    QList<QToolButton *> buttons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void paintSymbols();

    Workspace &m_workspace;
    QLabel *m_bug = nullptr;
    ElidedLabel *m_location = nullptr;
    QList<QToolButton *> m_buttons;
};

} // namespace vesk
