#pragma once

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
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
class NoticeBar;
class ScriptEditor;
class Workspace;

// The upper half of the main area: the notice that another Vesk holds the
// project, while it does; the notice of other projects' kept work or of
// the scripts put away with the last project, while there is one; the tab
// bar; for a script tab the jump bar,
// while its file changed on disk the disk-change bar, and while its text
// came back from an autosave copy the notice of that; then the selected
// tab's editor or data screen, made afresh for each tab. It also presents
// the go-to-line sheet while the store asks for it.
class DocumentArea : public QWidget {
    Q_OBJECT
public:
    explicit DocumentArea(Workspace &workspace, QWidget *parent = nullptr);

    DocumentTabBar *tabBar() const { return m_tabBar; }
    JumpBar *jumpBar() const;
    DiskChangeBar *diskChangeBar() const;
    NoticeBar *restoredBar() const;
    NoticeBar *keptWorkBar() const;
    NoticeBar *heldElsewhereBar() const;
    ScriptEditor *scriptEditor() const;
    // The selected tab's view: a script editor, a data screen or nothing.
    QWidget *content() const { return m_content; }
    GoToLineSheet *goToLineSheet() const;

    // "Restored unsaved changes from 14:02." (with the date when the copy
    // is not from `now`'s day).
    static QString restoredMessage(const QDateTime &when, const QDateTime &now);
    // Which projects hold kept work, as one sentence: "“p2” and a window
    // without a project have unsaved changes from the last session."
    static QString keptWorkMessage(const QList<QUrl> &projects);
    // The scripts put away with a project, named: "“a.R” and “b.R” of “p1”
    // have unsaved changes, kept for when “p1” opens again."
    // `titles` as documents show them.
    static QString setAsideMessage(const QUrl &project, const QStringList &titles);
    // "“p1” is open in another Vesk as well (process 4242). …"
    static QString heldElsewhereMessage(const QString &project, qint64 pid);
    // "“p1” is no longer open in the other Vesk. …", once it quit.
    static QString takeOverMessage(const QString &project);
    // "“p1” couldn’t be locked (a folder has that name), so another Vesk
    // may have it open. … Lock file: …/p1-….lock"; `file` may be empty.
    static QString lockRefusedMessage(const QString &project, const QString &cause, const QString &file);
    // "“p1” can be locked for this window now. …", once it can.
    static QString lockableMessage(const QString &project);

private:
    void selectionChanged();
    void refreshDiskBar();
    void refreshRestoredBar();
    void refreshKeptBar();
    void refreshHeldBar();
    // Where a bar under the jump bar goes: after it and the bars above.
    int barsEnd() const;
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
    QPointer<NoticeBar> m_restoredBar;
    QPointer<QWidget> m_restoredDivider;
    QPointer<NoticeBar> m_keptBar;
    QPointer<QWidget> m_keptDivider;
    QPointer<NoticeBar> m_heldBar;
    QPointer<QWidget> m_heldDivider;
    // The holder the bar was dismissed for; a new one shows again.
    std::optional<qint64> m_heldDismissed;
    // The same for a refused lock, by its message.
    std::optional<QString> m_refusalDismissed;
    QPointer<QWidget> m_content;
    QPointer<ScriptEditor> m_scriptEditor;
    QPointer<GoToLineSheet> m_sheet;
    std::optional<QUuid> m_shownID;
    QMetaObject::Connection m_diskState;
    QMetaObject::Connection m_restored;
};

} // namespace vesk
