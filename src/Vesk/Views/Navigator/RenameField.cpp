/*
 * Edits the name of a file or folder in place and ends the edit exactly once. Return and loss of
 * focus go to commit(), which checks the name and renames; Escape goes straight to finish().
 * m_finished blocks a second ending, and m_explaining holds the field open while an alert tells
 * why a name was refused. finish() clears the tree's renaming marker, after which the field must
 * not be touched.
 */
#include "Views/Navigator/RenameField.h"

#include "App/Workspace.h"
#include "GuardedContinuation.h"
#include "Panes/FileOperations.h"
#include "Documents/FileNameRules.h"
#include "Panes/DocumentStore.h"
#include "Panes/FileTreeModel.h"
#include "Support/SystemFonts.h"

#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

namespace vesk {

RenameField::RenameField(Workspace &workspace, const QString &path, bool isDirectory, QWidget *parent)
    : QLineEdit(parent), m_workspace(&workspace), m_path(path)
{
    setObjectName(QStringLiteral("renameField"));
    setAccessibleName(QStringLiteral("Name"));
    setPlaceholderText(QStringLiteral("Name"));
    setFont(SystemFonts::system(12.5));
    const QString name = QFileInfo(path).fileName();
    setText(name);
    setSelection(0, stemLength(name, isDirectory));
}

int RenameField::stemLength(const QString &name, bool isDirectory)
{
    if (isDirectory)
        return int(name.size());
    // "report.qmd" gives 6 and "archive.tar.gz" gives 11, as only the last suffix is left out.
    // ".gitignore" has an empty stem, so the whole name is selected.
    const qsizetype stem = QFileInfo(name).completeBaseName().size();
    return int(stem == 0 ? name.size() : stem);
}

void RenameField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        commit(true);
        return;
    case Qt::Key_Escape:
        event->accept();
        if (!m_finished && !m_explaining)
            finish(std::nullopt);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Not on to the list, whose selection would move under the field.
        event->accept();
        return;
    default: QLineEdit::keyPressEvent(event);
    }
}

void RenameField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // The window going to the back, or a menu over it, leaves the field
    // where it was.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // The flags matter here: both the alert and the removal of the field can take the focus away,
    // and neither may commit again.
    if (!m_finished && !m_explaining)
        commit(false);
}

void RenameField::commit(bool fromReturn)
{
    if (m_finished || m_explaining || !m_workspace)
        return;
    const QString trimmed = FileNameRules::cleaned(text());
    const QString current = QFileInfo(m_path).fileName();
    // An unchanged name needs no rename and is not checked, but still counts as a successful end.
    if (trimmed == current) {
        finish(m_path);
        return;
    }
    const std::optional<QString> problem = m_workspace->fileOperations().renameProblem(m_path, trimmed);
    if (!problem) {
        finish(m_workspace->fileOperations().renameItem(m_path, trimmed));
        return;
    }
    // Once the user has moved elsewhere, a refused name is dropped without an alert and the old
    // one stays.
    if (!fromReturn) {
        finish(std::nullopt);
        return;
    }
    // Set before the alert is even scheduled, so a focus loss in between does not end the edit.
    m_explaining = true;
    const WorkspaceAlert alert{DocumentStore::quoted(current) + QStringLiteral(" can\u2019t be renamed to ")
                                   + DocumentStore::quoted(trimmed) + QStringLiteral("."),
                               *problem,
                               {QStringLiteral("OK")}};
    // Deferred to the event loop, so the key press is fully handled before the alert appears. The
    // workspace may be gone by then and is checked again.
    QTimer::singleShot(0, this, guarded(this, [this, alert] {
        if (!m_workspace)
            return;
        m_workspace->present(alert, guarded(this, [this](int) {
            m_explaining = false;
            setFocus(Qt::OtherFocusReason);
        }));
    }));
}

void RenameField::finish(const std::optional<QString> &renamed)
{
    // Set first, because clearing the marker below can cause a focus loss that comes back to this
    // class.
    m_finished = true;
    // Local copies of the members, as the field may not exist after setRenaming().
    QPointer<Workspace> workspace = m_workspace;
    if (!workspace)
        return;
    FileTreeModel &tree = workspace->files();
    const QString path = m_path;
    // Clearing the marker takes this field away: nothing of it is used
    // after.
    if (tree.renaming() == path || (renamed && tree.renaming() == *renamed))
        tree.setRenaming(std::nullopt);
    if (workspace && tree.openAfterRename() == path) {
        tree.setOpenAfterRename(std::nullopt);
        // A file waiting to be opened is opened even if the rename was given up, then under its
        // old path.
        workspace->documents().open(QUrl::fromLocalFile(renamed.value_or(path)), false);
    }
}

} // namespace vesk
