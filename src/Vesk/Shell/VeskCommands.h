#pragma once

#include "Editor/TextFinderAction.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace vesk {

class EditorDocument;
class MenuTarget;
class OpenRecentMenu;
enum class KeyCommand : quint8;

// The menu bar of one workspace window: File, Edit, View, Code, Session,
// Assistant and Help, built into the window's own QMenuBar and acting on
// that window's workspace. Its items hold no state: titles, enabled states
// and check marks follow the workspace's signals as they change (a disabled
// item's key does nothing, so a stale state would act wrongly on a key),
// and every action reads what it needs again when it runs. Keys come from
// KeyBindings. Main thread only.
class VeskCommands : public QObject {
    Q_OBJECT
public:
    enum class Transformation { upperCase, lowerCase, capitalize };

    explicit VeskCommands(MenuTarget &target, QObject *parent = nullptr);
    ~VeskCommands() override;

    // Adds the menus to the bar.
    void install(QMenuBar *bar);

    // The selected tab's script; none for a data tab or no tab.
    std::shared_ptr<EditorDocument> script() const;
    // R runs: idle, busy, waiting for input or in the debugger.
    bool hasR() const;

    // Closes the selected tab, or the window through its closing flow when
    // no tab is selected.
    void closeTab();
    void closeWindow();
    // To the find bar that holds the focus, else the focused editor's find
    // bar, else the selected script's; a beep when there is none.
    void find(TextFinderAction action);
    // On the focused script or console input (not read-only code): the
    // selection, or the word at the caret, changed as one undo step, then
    // selected. False when there is nothing to change.
    static bool transform(QWidget *focus, Transformation transformation);

    // Brings every title, enabled state and check mark in line with the
    // workspace, now.
    void refresh();
    // refresh() once the event loop turns; many requests in one turn make
    // one refresh.
    void scheduleRefresh();

private:
    // A named item; `follows` puts it under the state's rules.
    QAction *add(QMenu *menu, const QString &name, const QString &title, std::optional<KeyCommand> command,
                 std::function<void()> run, bool follows = true);
    QMenu *addMenu(QMenu *menu, const QString &name, const QString &title);
    void buildFile(QMenuBar *bar);
    void buildEdit(QMenuBar *bar);
    void buildView(QMenuBar *bar);
    void buildNavigatorItems(QMenu *menu);
    void buildCode(QMenuBar *bar);
    void buildSession(QMenuBar *bar);
    void buildAssistant(QMenuBar *bar);
    void buildHelp(QMenuBar *bar);
    void updateEditItems();
    void enableEditItems();
    void followSelectedScript();

    MenuTarget &m_target;
    std::unique_ptr<OpenRecentMenu> m_openRecent;
    // Items whose enabled state, title or check mark follow the workspace.
    QList<QPointer<QAction>> m_following;
    // The Edit menu's standard items, in the order of their table.
    QList<QPointer<QAction>> m_editItems;
    // The selected script's signals, followed while it is selected.
    QList<QMetaObject::Connection> m_scriptConnections;
    QTimer m_refreshTimer;
};

} // namespace vesk
