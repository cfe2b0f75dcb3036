/*
 * Ties a workspace to its window: it shows alerts as message boxes, tells whether a dialog blocks
 * the window, and closes the window once unsaved scripts are reviewed. Answers come back through
 * callbacks wrapped in guarded. A close request is refused with a beep while a sheet is open.
 */
#include "App/Workspace.h"

#include "App/WorkspaceRegistry.h"
#include "GuardedContinuation.h"
#include "Panes/DocumentStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace vesk {

void Workspace::showAlert(const WorkspaceAlert &alert, QWidget *sheetParent, WorkspaceAlert::Answer answer)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), alert.message, QMessageBox::NoButton, sheetParent);
    box->setInformativeText(alert.informativeText);
    box->setWindowModality(sheetParent ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QList<QAbstractButton *> buttons;
    for (const QString &title : alert.buttons) {
        const bool cancel = title == QStringLiteral("Cancel");
        // The first button accepts and is the default, whatever its title. Titles "Save",
        // "Cancel", "Delete" get the accept, reject and destructive roles.
        const QMessageBox::ButtonRole role = buttons.isEmpty() ? QMessageBox::AcceptRole
                                             : cancel          ? QMessageBox::RejectRole
                                                               : QMessageBox::DestructiveRole;
        QPushButton *button = box->addButton(title, role);
        if (buttons.isEmpty())
            box->setDefaultButton(button);
        if (cancel)
            box->setEscapeButton(button);
        buttons.append(button);
    }
    // The answer is the button's position in alert.buttons, or -1 if the clicked button is not in
    // the list.
    connect(box, &QMessageBox::finished, box,
            guarded(this, [box, buttons, answer] { answer(int(buttons.indexOf(box->clickedButton()))); }));
    box->open();
}

bool Workspace::hasSheet() const
{
    if (m_openAlerts > 0)
        return true;
    if (!m_window)
        return false;
    // Panels and sheets the window's views open are window-modal dialogs
    // of the window.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget == m_window || !widget->isVisible() || widget->windowModality() != Qt::WindowModal)
            continue;
        if (widget->parentWidget() && widget->parentWidget()->window() == m_window)
            return true;
    }
    return false;
}

void Workspace::requestCloseWindow()
{
    if (!m_window)
        return;
    if (hasSheet()) {
        documents().platform().beep();
        return;
    }
    // The review may be answered much later, when the window could already be gone.
    QPointer<QWidget> window(m_window);
    // The zero timer lets the caller return to the event loop before the review starts.
    QTimer::singleShot(0, this, guarded(this, [this, window] {
        documents().reviewUnsaved(documents().scripts(), guarded(this, [this, window](bool proceed) {
            if (!proceed)
                return;
            if (hooks().endSession)
                hooks().endSession(*this);
            registry().remove(this);
            // Set before close(), which delivers its close event at once.
            m_mayCloseWindow = true;
            if (window)
                window->close();
        }));
    }));
}

} // namespace vesk
