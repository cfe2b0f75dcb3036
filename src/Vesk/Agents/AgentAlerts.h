#pragma once

#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

namespace vesk {

// The agents' confirmations: an action that needs a click, and Cancel,
// which Return and Escape answer.
namespace AgentAlerts {

struct Confirmation {
    QMessageBox *box;
    QPushButton *action;
    QPushButton *cancel;
};

// Not yet shown; `message` is the box's text, `informativeText` below it.
// Window-modal on `parent`'s window when that is shown, else
// application-modal. Deletes itself when closed.
Confirmation confirmation(const QString &message, const QString &informativeText, const QString &actionTitle,
                          QWidget *parent = nullptr);

// The Auto-run confirmation: "Turn On Auto-run", then "Cancel".
Confirmation autoRunAlert(const QString &message, const QString &informativeText, QWidget *parent = nullptr);

} // namespace AgentAlerts

} // namespace vesk
