#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace vesk {

class DiskChangeBar;
class DocumentTabBar;
class EditorDocument;
class GoToLineSheet;
class JumpBar;
class ScriptEditor;
class Workspace;

// The upper half of the main area: the tab bar; for a script tab the jump
// bar and, while its file changed on disk, the disk-change bar; then the
// selected tab's editor or data screen, made afresh for each tab. It also
// presents the go-to-line sheet while the store asks for it.
class DocumentArea : public QWidget {
    Q_OBJECT
public:
    explicit DocumentArea(Workspace &workspace, QWidget *parent = nullptr);

    DocumentTabBar *tabBar() const { return m_tabBar; }
    JumpBar *jumpBar() const;
    DiskChangeBar *diskChangeBar() const;
    ScriptEditor *scriptEditor() const;
    // The selected tab's view: a script editor, a data screen or nothing.
    QWidget *content() const { return m_content; }
    GoToLineSheet *goToLineSheet() const;

private:
    void selectionChanged();
    void refreshDiskBar();
    void refreshGoToLine();
    std::shared_ptr<EditorDocument> selectedScript() const;
    void drop(QWidget *widget);

    Workspace &m_workspace;
    QVBoxLayout *m_column = nullptr;
    DocumentTabBar *m_tabBar = nullptr;
    QPointer<JumpBar> m_jumpBar;
    QPointer<QWidget> m_jumpDivider;
    QPointer<DiskChangeBar> m_diskBar;
    QPointer<QWidget> m_diskDivider;
    QPointer<QWidget> m_content;
    QPointer<ScriptEditor> m_scriptEditor;
    QPointer<GoToLineSheet> m_sheet;
    std::optional<QUuid> m_shownID;
    QMetaObject::Connection m_diskState;
};

} // namespace vesk
