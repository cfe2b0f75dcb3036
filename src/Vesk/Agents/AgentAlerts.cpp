#include "Agents/AgentAlerts.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace vesk::AgentAlerts {

Confirmation confirmation(const QString &message, const QString &informativeText, const QString &actionTitle,
                          QWidget *parent)
{
    // A sheet on the window the user works in; without one, the whole
    // application waits.
    QWidget *window = parent && parent->window()->isVisible() ? parent->window() : nullptr;
    auto *box = new QMessageBox(window);
    box->setIcon(QMessageBox::Warning);
    box->setText(message);
    box->setInformativeText(informativeText);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A destructive action with no key of its own: only a click runs it.
    QPushButton *action = box->addButton(actionTitle, QMessageBox::DestructiveRole);
    action->setAutoDefault(false);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return {box, action, cancel};
}

Confirmation autoRunAlert(const QString &message, const QString &informativeText, QWidget *parent)
{
    return confirmation(message, informativeText, QStringLiteral("Turn On Auto-run"), parent);
}

} // namespace vesk::AgentAlerts
