#include "Views/Documents/DocumentArea.h"

#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Views/Divider.h"
#include "Views/Documents/DiskChangeBar.h"
#include "Views/Documents/DocumentTabBar.h"
#include "Views/Documents/GoToLineSheet.h"
#include "Views/Documents/JumpBar.h"
#include "Views/Documents/ScriptEditor.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

DocumentArea::DocumentArea(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_tabBar = new DocumentTabBar(workspace, this);
    m_column->addWidget(m_tabBar);
    m_column->addWidget(new Divider(1, this));

    DocumentStore &documents = workspace.documents();
    connect(&documents, &DocumentStore::selectedIDChanged, this, &DocumentArea::selectionChanged);
    connect(&documents, &DocumentStore::itemsChanged, this, &DocumentArea::selectionChanged);
    connect(&documents, &DocumentStore::showsGoToLineChanged, this, &DocumentArea::refreshGoToLine);
    selectionChanged();
}

JumpBar *DocumentArea::jumpBar() const
{
    return m_jumpBar;
}

DiskChangeBar *DocumentArea::diskChangeBar() const
{
    return m_diskBar;
}

ScriptEditor *DocumentArea::scriptEditor() const
{
    return m_scriptEditor;
}

GoToLineSheet *DocumentArea::goToLineSheet() const
{
    return m_sheet;
}

std::shared_ptr<EditorDocument> DocumentArea::selectedScript() const
{
    const std::optional<OpenItem> selected = m_workspace.documents().selected();
    return selected ? selected->script() : nullptr;
}

void DocumentArea::drop(QWidget *widget)
{
    if (!widget)
        return;
    // Never deleted at once: a bar's own button may have led here.
    widget->hide();
    m_column->removeWidget(widget);
    widget->deleteLater();
}

void DocumentArea::selectionChanged()
{
    const std::optional<OpenItem> selected = m_workspace.documents().selected();
    const std::optional<QUuid> id = selected ? std::optional<QUuid>(selected->id()) : std::nullopt;
    if (id == m_shownID && (m_content || !selected))
        return;
    m_shownID = id;
    disconnect(m_diskState);
    drop(m_jumpBar);
    drop(m_jumpDivider);
    drop(m_diskBar);
    drop(m_diskDivider);
    drop(m_content);
    m_jumpBar = nullptr;
    m_jumpDivider = nullptr;
    m_diskBar = nullptr;
    m_diskDivider = nullptr;
    m_content = nullptr;
    m_scriptEditor = nullptr;

    QWidget *content = nullptr;
    if (selected && selected->isScript()) {
        const std::shared_ptr<EditorDocument> script = selected->script();
        m_jumpBar = new JumpBar(m_workspace, script, this);
        m_jumpDivider = new Divider(0.6, this);
        m_column->insertWidget(2, m_jumpBar);
        m_column->insertWidget(3, m_jumpDivider);
        m_diskState = connect(script.get(), &EditorDocument::diskStateChanged, this, &DocumentArea::refreshDiskBar);
        m_scriptEditor = new ScriptEditor(m_workspace, script, this);
        content = m_scriptEditor;
    } else if (selected && m_workspace.hooks().makeDataScreen) {
        content = m_workspace.hooks().makeDataScreen(m_workspace, selected->data(), this);
    }
    if (!content)
        content = new QWidget(this);
    m_content = content;
    m_column->addWidget(content, 1);
    content->show();
    refreshDiskBar();
    refreshGoToLine();
    // A script just shown (new, opened, chosen or next after a close) takes
    // the keys; the focus would otherwise stay on a deleted editor's
    // successor in the tab chain, or on nothing. A turn later: the editor
    // makes its text view as it shows.
    if (m_scriptEditor && isVisible()) {
        QPointer<ScriptEditor> editor = m_scriptEditor;
        QTimer::singleShot(0, editor, [editor] {
            if (editor)
                editor->setFocus(Qt::OtherFocusReason);
        });
    }
}

void DocumentArea::refreshDiskBar()
{
    const std::shared_ptr<EditorDocument> script = selectedScript();
    const bool changed = script && script->diskState() == DiskState::changed;
    if (changed == bool(m_diskBar))
        return;
    if (!changed) {
        drop(m_diskBar);
        drop(m_diskDivider);
        m_diskBar = nullptr;
        m_diskDivider = nullptr;
        return;
    }
    m_diskBar = new DiskChangeBar(m_workspace.documents(), script, this);
    m_diskDivider = new Divider(0.6, this);
    const int at = m_column->indexOf(m_jumpDivider) + 1;
    m_column->insertWidget(at, m_diskBar);
    m_column->insertWidget(at + 1, m_diskDivider);
}

void DocumentArea::refreshGoToLine()
{
    DocumentStore &documents = m_workspace.documents();
    if (!documents.showsGoToLine()) {
        if (m_sheet)
            m_sheet->close();
        return;
    }
    if (m_sheet)
        return;
    const std::shared_ptr<EditorDocument> script = selectedScript();
    if (!script) {
        // Nothing to go to: the request ends at once.
        documents.setShowsGoToLine(false);
        return;
    }
    m_sheet = new GoToLineSheet(script, window());
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<DocumentStore> store(&documents);
    connect(m_sheet, &QDialog::finished, this, [store] {
        if (store)
            store->setShowsGoToLine(false);
    });
    m_sheet->open();
}

} // namespace vesk
