/*
 * Builds the window's menu bar and keeps it in step with the workspace. install() makes the menus
 * in turn through add(), which gives an action its name, keys and closure and may enter it in the
 * list of followed actions. Signals from the workspace lead to refresh(), at once, through a zero
 * timer or by way of followSelectedScript(); it reads one MenuState and applies it to that list by
 * object name. The Edit menu's standard items stand apart: they go by the focused widget, both
 * when they run and when the menu opens.
 */
#include "Shell/VeskCommands.h"

#include "Agents/AgentHub.h"
#include "Agents/AgentProfile.h"
#include "Views/Assistant/AssistantActions.h"
#include "Keys/InspectorTab.h"
#include "Keys/KeyBindings.h"
#include "Keys/NavigatorTab.h"
#include "Shell/MenuState.h"
#include "Shell/MenuTarget.h"
#include "Shell/OpenRecentMenu.h"
#include "App/ConsoleSession.h"
#include "App/Workspace.h"
#include "App/ProposalReview.h"
#include "App/WorkspaceHooks.h"
#include "App/WorkspaceRegistry.h"
#include "Documents/DocumentTemplates.h"
#include "Documents/TextCase.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Data/DataTableView.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/HelpModel.h"
#include "Panes/PlotStore.h"
#include "Views/FindBar/FindBar.h"
#include "Views/FindNavigator/FindActions.h"
#include "Views/Shortcuts/ShortcutsWindow.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace vesk {

namespace {

const QString runningTheScript = QStringLiteral("running the script");

// The Edit menu's standard items: performed by the focused widget through
// its slot of that name.
struct EditItem {
    // Serves as the action's object name and as the word canPerform() and updateEditItems() tell
    // the items apart by, so a change here has to be made there too.
    const char *name;
    const char *title;
    KeyCommand command;
    // The full signature with its parentheses, as indexOfSlot() wants it; the action cuts them off
    // again before it calls the slot by name.
    const char *slot;
};
constexpr EditItem editItems[] = {
    {"undo", "Undo", KeyCommand::undo, "undo()"},
    {"redo", "Redo", KeyCommand::redo, "redo()"},
    {"cut", "Cut", KeyCommand::cut, "cut()"},
    {"copy", "Copy", KeyCommand::copy, "copy()"},
    {"paste", "Paste", KeyCommand::paste, "paste()"},
    {"selectAll", "Select All", KeyCommand::selectAll, "selectAll()"},
};

bool hasSlot(const QWidget *widget, const char *slot)
{
    // indexOfSlot() also finds slots inherited from base classes and gives -1 for none. No focused
    // widget counts as no slot.
    return widget && widget->metaObject()->indexOfSlot(slot) >= 0;
}

// Whether the focused widget can do the item now.
bool canPerform(const QWidget *focus, const EditItem &item)
{
    // As a QByteArray the name is compared by its characters; comparing the bare pointers would
    // depend on where the literals are stored.
    const QByteArray name = item.name;
    // The two text widgets are asked for their exact state first. Other widgets come last, where
    // having the slot is enough, so for them an item may be enabled with nothing to act on.
    if (const auto *line = qobject_cast<const QLineEdit *>(focus)) {
        const bool selected = line->hasSelectedText();
        const bool writable = !line->isReadOnly();
        if (name == "undo")
            return writable && line->isUndoAvailable();
        if (name == "redo")
            return writable && line->isRedoAvailable();
        // A field that masks its input, such as one for a password, offers neither Cut nor Copy,
        // even with a selection: its text would reach the clipboard readable.
        if (name == "cut")
            return writable && selected && line->echoMode() == QLineEdit::Normal;
        if (name == "copy")
            return selected && line->echoMode() == QLineEdit::Normal;
        if (name == "paste")
            return writable;
        // What remains is Select All, which also works in a read-only field, as long as there is
        // text.
        return !line->text().isEmpty();
    }
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(focus)) {
        const bool selected = text->textCursor().hasSelection();
        const bool writable = !text->isReadOnly();
        if (name == "undo")
            return writable && text->document()->isUndoAvailable();
        if (name == "redo")
            return writable && text->document()->isRedoAvailable();
        if (name == "cut")
            return writable && selected;
        if (name == "copy")
            return selected;
        // Unlike the line edit above, which takes Paste whenever it is writable, this also depends
        // on whether the clipboard holds something the widget can insert.
        if (name == "paste")
            return writable && text->canPaste();
        return !text->document()->isEmpty();
    }
    // The data grid copies its selected rows.
    if (const auto *grid = qobject_cast<const DataTableView *>(focus); grid && name == "copy")
        return !grid->selection().isEmpty();
    // For a data grid this line decides every item but Copy, which has been answered above by its
    // selection.
    return hasSlot(focus, item.slot);
}

// The focused widget's editor when it is a script editor or the console
// input: editors that scroll, never read-only code shown in other views.
VeskTextView *focusedEditor(QWidget *focus)
{
    auto *view = qobject_cast<VeskTextView *>(focus);
    if (!view || !view->session() || !view->session()->hasScrollView())
        return nullptr;
    return view;
}

QString transformed(const QString &text, VeskCommands::Transformation transformation)
{
    switch (transformation) {
    case VeskCommands::Transformation::upperCase: return TextCase::upper(text);
    case VeskCommands::Transformation::lowerCase: return TextCase::lower(text);
    case VeskCommands::Transformation::capitalize: return TextCase::capitalized(text);
    }
    // Reached only by a value outside the enumeration. The text comes back as it was, which
    // transform() takes as nothing to change.
    return text;
}

// The same words title the menu item and go along with the edit that transform() applies, so the
// two cannot drift apart.
QString transformationTitle(VeskCommands::Transformation transformation)
{
    switch (transformation) {
    case VeskCommands::Transformation::upperCase: return QStringLiteral("Make Upper Case");
    case VeskCommands::Transformation::lowerCase: return QStringLiteral("Make Lower Case");
    case VeskCommands::Transformation::capitalize: return QStringLiteral("Capitalize");
    }
    return {};
}

} // namespace

VeskCommands::VeskCommands(MenuTarget &target, QObject *parent) : QObject(parent), m_target(target)
{
    // The console's batches come many to a turn of the event loop: they
    // refresh once, after it. Other changes refresh at once, so a key
    // pressed right after them meets the new state.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &VeskCommands::refresh);
    Workspace &workspace = target.workspace();
    RSession &session = workspace.session();
    DocumentStore &documents = workspace.documents();
    connect(&session, &RSession::statusChanged, this, &VeskCommands::refresh);
    connect(&session, &RSession::isExecutingChanged, this, &VeskCommands::refresh);
    // Either change can put another script in front or take the selected one away.
    // followSelectedScript() ends in refresh(), so these two signals need no connection to it of
    // their own.
    connect(&documents, &DocumentStore::selectedIDChanged, this, &VeskCommands::followSelectedScript);
    connect(&documents, &DocumentStore::itemsChanged, this, &VeskCommands::followSelectedScript);
    connect(&workspace.console(), &ConsoleModel::cellsChanged, this, &VeskCommands::scheduleRefresh);
    connect(&workspace.debugger(), &DebuggerState::debugOnErrorChanged, this, &VeskCommands::refresh);
    connect(&workspace.viewState(), &WorkspaceViewState::sidebarModeChanged, this, &VeskCommands::refresh);
    connect(&workspace.plots(), &PlotStore::selectedPageChanged, this, &VeskCommands::refresh);

    // The closures below may be called after the workspace has gone. The QPointer is null by then,
    // and the choice does nothing.
    QPointer<Workspace> guarded = &workspace;
    m_openRecent = std::make_unique<OpenRecentMenu>(
        target.preferences(), documents.platform(),
        [guarded](const QUrl &file) {
            if (guarded)
                guarded->documents().open(file, false);
        },
        [guarded](const QUrl &folder) {
            if (guarded)
                guarded->openProject(folder);
        });
}

// Defined here, where OpenRecentMenu is a complete type: the unique_ptr needs that to delete it.
VeskCommands::~VeskCommands() = default;

// Makes one menu item, owned by its menu. The name is more than a label: refresh() looks the
// item's state up in MenuState under it, so the two must agree. Pass false for `follows` when the
// item's title or enabled state is kept in some other way, or never changes; refresh() then leaves
// it alone.
QAction *VeskCommands::add(QMenu *menu, const QString &name, const QString &title, std::optional<KeyCommand> command,
                           std::function<void()> run, bool follows)
{
    auto *action = new QAction(title, menu);
    action->setObjectName(name);
    if (command) {
        // The keys and the context in which they work are taken for the same scope. An item
        // without a command, such as Revert to Saved, gets no shortcut and can only be chosen from
        // the menu.
        action->setShortcuts(KeyBindings::sequences(*command, KeyBinding::Scope::window));
        action->setShortcutContext(KeyBindings::context(KeyBinding::Scope::window));
    }
    // This object is the connection's context, so the connection ends with the action or with this
    // object, whichever goes first. Closures that capture `this` rely on it.
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    menu->addAction(action);
    if (follows)
        m_following.append(action);
    return action;
}

// The submenu's own action carries the name and is followed, so MenuState can disable the submenu
// as a whole. That does not reach the actions inside, which are followed one by one through add().
QMenu *VeskCommands::addMenu(QMenu *menu, const QString &name, const QString &title)
{
    QMenu *submenu = menu->addMenu(title);
    submenu->menuAction()->setObjectName(name);
    m_following.append(submenu->menuAction());
    return submenu;
}

// Call it once. A second call would append six more actions to m_editItems, and updateEditItems()
// would index past the end of the editItems table with them.
void VeskCommands::install(QMenuBar *bar)
{
    buildFile(bar);
    buildEdit(bar);
    buildView(bar);
    buildCode(bar);
    buildSession(bar);
    buildAssistant(bar);
    buildHelp(bar);
    // Last, because it refreshes: the actions must exist to get their first state. It also
    // connects to the script that is selected already, for which no selection signal will come.
    followSelectedScript();
}

// ---- derived values ----

std::shared_ptr<EditorDocument> VeskCommands::script() const
{
    // Null when no tab is selected and also when the selected tab is not a script, so callers have
    // to test it. The shared pointer keeps the document alive while an action works on it, even if
    // its tab closes meanwhile.
    const std::optional<OpenItem> selected = m_target.workspace().documents().selected();
    return selected && selected->isScript() ? selected->script() : nullptr;
}

bool VeskCommands::hasR() const
{
    // Reads the state at the time of the call, so the answer does not depend on when the menus
    // were last refreshed.
    return MenuState::of(m_target.workspace()).hasR();
}

// ---- File ----

void VeskCommands::buildFile(QMenuBar *bar)
{
    QMenu *menu = bar->addMenu(QStringLiteral("&File"));
    menu->menuAction()->setObjectName(QStringLiteral("fileMenu"));
    Workspace &workspace = m_target.workspace();
    QPointer<Workspace> guarded = &workspace;
    // Shared by the four items that make a script. The closure is copied into each of them and
    // holds the workspace only through the guarded pointer.
    const auto newScript = [guarded](const QString &text, CodeLanguage language,
                                     const std::optional<QString> &name) {
        if (guarded)
            guarded->documents().newScript(text, language, name);
    };

    add(menu, "newScript", "New Script", KeyCommand::newScript,
        [newScript] { newScript(QString(), CodeLanguage::r, std::nullopt); });
    QMenu *newDocument = addMenu(menu, "newDocument", "New Document");
    // Does the same as New Script above but has no key. Were both given one, Qt would find the
    // shortcut ambiguous and trigger neither.
    add(newDocument, "newRScript", "R Script", std::nullopt,
        [newScript] { newScript(QString(), CodeLanguage::r, std::nullopt); });
    add(newDocument, "newRMarkdown", "R Markdown", std::nullopt, [newScript] {
        newScript(DocumentTemplates::rMarkdown(), CodeLanguage::rMarkdown, QString(DocumentTemplates::rMarkdownName));
    });
    // A Quarto document has the same language as R Markdown; only the template text and the
    // suggested name differ.
    add(newDocument, "newQuarto", "Quarto Document", std::nullopt, [newScript] {
        newScript(DocumentTemplates::quarto(), CodeLanguage::rMarkdown, QString(DocumentTemplates::quartoName));
    });
    add(menu, "newWindow", "New Window", KeyCommand::newWindow, [this] { m_target.openNewWindow(); });
    menu->addSeparator();
    add(menu, "open", "Open…", KeyCommand::open, [guarded] {
        if (guarded)
            guarded->documents().openPanel();
    });
    add(menu, "openFolder", "Open Folder…", KeyCommand::openFolder, [guarded] {
        if (guarded)
            guarded->chooseProject();
    });
    // The window flags are passed on because setParent() with a parent alone resets them, and the
    // menu would turn from a popup into a plain child widget.
    m_openRecent->menu()->setParent(menu, m_openRecent->menu()->windowFlags());
    menu->addMenu(m_openRecent->menu());
    menu->addSeparator();
    add(menu, "closeTab", "Close Tab", KeyCommand::closeTab, [this] { closeTab(); });
    add(menu, "closeWindow", "Close Window", KeyCommand::closeWindow, [this] { closeWindow(); });
    menu->addSeparator();
    add(menu, "save", "Save", KeyCommand::save, [this] {
        if (const std::shared_ptr<EditorDocument> document = script())
            m_target.workspace().documents().save(*document, false);
    });
    add(menu, "saveAs", "Save As…", KeyCommand::saveAs, [this] {
        if (const std::shared_ptr<EditorDocument> document = script())
            m_target.workspace().documents().save(*document, true);
    });
    add(menu, "saveAll", "Save All", KeyCommand::saveAll, [guarded] {
        if (guarded)
            guarded->documents().saveAll();
    });
    add(menu, "revert", "Revert to Saved", std::nullopt, [this] {
        // A script that was never saved has no file to go back to, so nothing happens for it.
        if (const std::shared_ptr<EditorDocument> document = script(); document && document->url())
            m_target.workspace().documents().revert(document);
    });
    menu->addSeparator();
    // Asked once, while the menu is built: an answer that changes later neither adds nor removes
    // the item.
    if (m_target.offersSettings()) {
        add(menu, "settings", "Settings…", KeyCommand::settings, [this] { m_target.showSettings(); });
        menu->addSeparator();
    }
    add(menu, "quit", "Quit", KeyCommand::quit, [this] { m_target.requestQuit(); });

    // Paths deleted since the last build drop out each time the menu opens.
    connect(menu, &QMenu::aboutToShow, m_openRecent.get(), &OpenRecentMenu::rebuild);
}

void VeskCommands::closeTab()
{
    DocumentStore &documents = m_target.workspace().documents();
    // The key works on the selected tab of any kind, not just a script. With no tab left it asks
    // to close the window instead, so pressing it repeatedly first empties the window and then
    // closes it.
    if (const std::optional<OpenItem> selected = documents.selected())
        documents.close(*selected);
    else
        m_target.requestCloseWindow();
}

void VeskCommands::closeWindow()
{
    m_target.requestCloseWindow();
}

// ---- Edit ----

void VeskCommands::buildEdit(QMenuBar *bar)
{
    QMenu *menu = bar->addMenu(QStringLiteral("&Edit"));
    menu->menuAction()->setObjectName(QStringLiteral("editMenu"));
    for (const EditItem &item : editItems) {
        const char *slot = item.slot;
        QAction *action = add(menu, item.name, item.title, item.command, [slot] {
            // The focus is looked up when the action runs, not when the menu is built, so one
            // action serves whichever widget has it.
            QWidget *focus = QApplication::focusWidget();
            // Needed because the items stay enabled while the menu is closed: the key can arrive
            // with the focus on a widget that has no such slot, or on none.
            if (!hasSlot(focus, slot))
                return;
            QByteArray method(slot);
            // invokeMethod() takes the bare name: "selectAll()" with its last two characters
            // removed is "selectAll".
            method.chop(2);
            QMetaObject::invokeMethod(focus, method.constData());
        }, false);
        // Appended in the table's order, one action for each entry, since updateEditItems() pairs
        // action i with editItems[i]. An entry skipped here would shift all later ones.
        m_editItems.append(action);
        if (QByteArray(item.name) == "redo")
            menu->addSeparator();
    }
    // The focused widget's state is read as the menu opens; in between the
    // items stay enabled, since text widgets take these keys themselves and
    // other widgets act on them only when they can.
    connect(menu, &QMenu::aboutToShow, this, &VeskCommands::updateEditItems);
    connect(menu, &QMenu::aboutToHide, this, &VeskCommands::enableEditItems);
    menu->addSeparator();

    QMenu *findMenu = addMenu(menu, "findMenu", "Find");
    add(findMenu, "find", "Find…", KeyCommand::find, [this] { find(TextFinderAction::showFindInterface); });
    add(findMenu, "findAndReplace", "Find and Replace…", KeyCommand::findAndReplace,
        [this] { find(TextFinderAction::showReplaceInterface); });
    add(findMenu, "findNext", "Find Next", KeyCommand::findNext, [this] { find(TextFinderAction::nextMatch); });
    add(findMenu, "findPrevious", "Find Previous", KeyCommand::findPrevious,
        [this] { find(TextFinderAction::previousMatch); });
    add(findMenu, "useSelectionForFind", "Use Selection for Find", KeyCommand::useSelectionForFind,
        [this] { find(TextFinderAction::setSearchString); });
    findMenu->addSeparator();
    add(findMenu, "findInFiles", "Find in Files\u2026", KeyCommand::findInFiles,
        [this] { FindActions::showFindInFiles(m_target.workspace(), false); });
    add(findMenu, "findAndReplaceInFiles", "Find and Replace in Files\u2026", KeyCommand::findAndReplaceInFiles,
        [this] { FindActions::showFindInFiles(m_target.workspace(), true); });

    QMenu *transformations = addMenu(menu, "transformationsMenu", "Transformations");
    const std::pair<const char *, Transformation> kinds[] = {
        {"upperCase", Transformation::upperCase},
        {"lowerCase", Transformation::lowerCase},
        {"capitalize", Transformation::capitalize},
    };
    for (const auto &[name, kind] : kinds) {
        // A plain copy for the closure below: before C++20 a lambda cannot capture a name from a
        // structured binding.
        const Transformation transformation = kind;
        add(transformations, name, transformationTitle(kind), std::nullopt,
            [transformation] { transform(QApplication::focusWidget(), transformation); });
    }
}

// Runs as the Edit menu opens and fits each standard item to the widget that has the focus at that
// moment.
void VeskCommands::updateEditItems()
{
    QWidget *focus = QApplication::focusWidget();
    for (qsizetype i = 0; i < m_editItems.size(); ++i) {
        QAction *action = m_editItems[i];
        if (!action)
            continue;
        const EditItem &item = editItems[i];
        action->setEnabled(canPerform(focus, item));
        // Starts from the table's title each time, never from the action's present text, so step
        // names do not pile up. With "Replace All" as the step, Undo reads "Undo Replace All";
        // once there is no step, or the focus is in no editor, it reads "Undo" again.
        QString title = QString::fromLatin1(item.title);
        // The editor names its steps: "Undo Replace All".
        if (const VeskTextView *editor = focusedEditor(focus)) {
            const QByteArray name = item.name;
            const QString step = name == "undo"   ? editor->session()->undoNames().undoName()
                                 : name == "redo" ? editor->session()->undoNames().redoName()
                                                  : QString();
            if (!step.isEmpty())
                title += u' ' + step;
        }
        action->setText(title);
    }
}

// Undoes the disabling that updateEditItems() did for display. Otherwise Copy, disabled because
// nothing was selected as the menu opened, would keep its shortcut dead after the user selected
// something. Titles are left as they are until the menu opens again.
void VeskCommands::enableEditItems()
{
    for (const QPointer<QAction> &action : std::as_const(m_editItems)) {
        if (action)
            action->setEnabled(true);
    }
}

void VeskCommands::find(TextFinderAction action)
{
    QWidget *focus = QApplication::focusWidget();
    // The find bar comes first: while the user types in it, the focus is on one of its own fields
    // and not on an editor, and the command would otherwise go to the selected script, which may
    // not be what the bar searches.
    if (FindBar *bar = FindBar::containing(focus)) {
        bar->perform(action);
        return;
    }
    // Before the selected script, so that Find in the console input searches there and not in the
    // tab beside it.
    if (VeskTextView *editor = focusedEditor(focus)) {
        editor->performTextFinderAction(action);
        return;
    }
    // The focus is elsewhere, for example in a side pane: the selected script takes the command.
    // With no script either, the beep tells the user that the key was heard but had nothing to act
    // on.
    if (const std::shared_ptr<EditorDocument> document = script()) {
        document->controller().performFind(action);
        return;
    }
    m_target.workspace().documents().platform().beep();
}

// Changes the case of the selection, or of the word at the cursor when nothing is selected. True
// only when the text was changed; false without a writable editor, without a word at the cursor,
// and when the text already has the wanted case.
bool VeskCommands::transform(QWidget *focus, Transformation transformation)
{
    VeskTextView *editor = focusedEditor(focus);
    if (!editor || editor->isReadOnly())
        return false;
    EditorSession *session = editor->session();
    // Before the text and the selection are read: the range is worked out from both, and edits
    // still pending could leave it pointing at the wrong characters.
    session->flushPendingChanges();
    const QString &text = session->text();
    TextRange range = session->selection();
    if (range.isEmpty()) {
        const std::optional<TextRange> word = TextCase::wordAt(text, range.location);
        if (!word)
            return false;
        range = *word;
    }
    const QString before = text.mid(range.location, range.length);
    const QString after = transformed(before, transformation);
    if (after == before) {
        // Selecting "ABC" and choosing upper case ends here: no edit is applied for a change that
        // changes nothing. The range is still selected, so a word found at the cursor shows what
        // the command looked at.
        session->setSelection(range);
        return false;
    }
    // The new selection takes its length from the result, since a change of case can alter it:
    // full Unicode upper casing turns ß into SS, so the six characters of "straße" become the
    // seven of "STRASSE". The old length would leave the last one out.
    editor->applyEdit(range, after, TextRange{range.location, after.size()}, transformationTitle(transformation));
    return true;
}

// ---- View ----

void VeskCommands::buildView(QMenuBar *bar)
{
    QMenu *menu = bar->addMenu(QStringLiteral("&View"));
    menu->menuAction()->setObjectName(QStringLiteral("viewMenu"));
    add(menu, "commandPalette", "Command Palette", KeyCommand::commandPalette, [this] {
        Workspace &workspace = m_target.workspace();
        workspace.viewState().setShowPalette(!workspace.viewState().showPalette());
    });
    Workspace &workspace = m_target.workspace();
    QPointer<Workspace> guarded = &workspace;
    // Shared by the item's first title and every later one, so the wording depends on the view
    // state alone. Without a workspace it falls back to "Show Inspector".
    const auto inspectorTitle = [guarded] {
        return guarded && guarded->viewState().showInspector() ? QStringLiteral("Hide Inspector") : QStringLiteral("Show Inspector");
    };
    QAction *toggleInspector = add(
        menu, "toggleInspector", inspectorTitle(), KeyCommand::toggleInspector,
        [guarded] {
            if (guarded)
                guarded->viewState().setShowInspector(!guarded->viewState().showInspector());
        },
        false);
    // The action is guarded here because the connections below have this object as their context,
    // not the action: they may still fire after the menu and its items have been destroyed.
    const auto retitle = [toggleInspector = QPointer<QAction>(toggleInspector), inspectorTitle] {
        if (toggleInspector)
            toggleInspector->setText(inspectorTitle());
    };
    connect(&workspace.viewState(), &WorkspaceViewState::showInspectorChanged, this, retitle);
    connect(menu, &QMenu::aboutToShow, this, retitle);
    menu->addSeparator();
    // One item per inspector tab, in the tabs' order.
    for (InspectorTab tab : InspectorTabs::all()) {
        // The object name is built from the tab's title, so renaming a tab renames its action as
        // well: a tab titled "Plots" would give "showPlots".
        const QString name = QStringLiteral("show") + InspectorTabs::title(tab);
        add(
            menu, name, InspectorTabs::title(tab), InspectorTabs::command(tab),
            [guarded, tab] {
                if (guarded)
                    guarded->viewState().showInspectorTab(tab);
            },
            false);
    }
    menu->addSeparator();
    buildNavigatorItems(menu);
    menu->addSeparator();
    add(menu, "focusEditor", "Focus Editor", KeyCommand::focusEditor, [this] {
        if (const std::shared_ptr<EditorDocument> document = script())
            document->controller().focus();
    });
    add(menu, "focusConsole", "Focus Console", KeyCommand::focusConsole,
        [this] { m_target.workspace().consoleSession().focus(); });
    const auto selectTab = [this](int offset) {
        DocumentStore &documents = m_target.workspace().documents();
        // The offset counts from the selected tab, so without one there is nothing to step from.
        if (documents.selected())
            documents.select(offset);
    };
    add(menu, "nextTab", "Next Tab", KeyCommand::nextTab, [selectTab] { selectTab(1); });
    add(menu, "previousTab", "Previous Tab", KeyCommand::previousTab, [selectTab] { selectTab(-1); });
}

// The column's Hide/Show item and one item for each navigator tab of the
// panes' table.
void VeskCommands::buildNavigatorItems(QMenu *menu)
{
    menu->addSeparator();
    Workspace &workspace = m_target.workspace();
    // The assistant or the navigator: its title follows the mode, and the
    // action reads the mode again when it runs.
    add(menu, "toggleSidebar", "Show Assistant", KeyCommand::toggleSidebar,
        [this] { AssistantActions::toggleSidebarMode(m_target.workspace()); });
    QAction *sidebar = add(
        menu, "toggleSidebarColumn", "Hide Sidebar", std::nullopt,
        [this] {
            Workspace &workspace = m_target.workspace();
            workspace.viewState().setShowSidebar(!workspace.viewState().showSidebar());
        },
        false);
    const auto title = [sidebar, &workspace] {
        sidebar->setText(workspace.viewState().showSidebar() ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar"));
    };
    // The action is the connection's context, so the connection goes when the action does, and the
    // closure can use the plain pointer.
    connect(&workspace.viewState(), &WorkspaceViewState::showSidebarChanged, sidebar, title);
    // The signal reports changes only; this call sets the title for a sidebar that starts out
    // hidden.
    title();
    for (NavigatorTab tab : NavigatorTabs::all()) {
        add(menu, QStringLiteral("show") + NavigatorTabs::title(tab), NavigatorTabs::title(tab),
            NavigatorTabs::command(tab), [this, tab] { m_target.workspace().viewState().showNavigatorTab(tab); }, false);
    }
}

// ---- Code ----

void VeskCommands::buildCode(QMenuBar *bar)
{
    QMenu *menu = bar->addMenu(QStringLiteral("&Code"));
    menu->menuAction()->setObjectName(QStringLiteral("codeMenu"));
    // Wraps an edit into a closure that looks the selected script up when the item runs and does
    // nothing without one. The edits can therefore take a reference and need no check of their
    // own.
    const auto onScript = [this](std::function<void(EditorDocument &)> act) {
        return [this, act = std::move(act)] {
            if (const std::shared_ptr<EditorDocument> document = script())
                act(*document);
        };
    };
    // Running belongs to the window's run hooks; without them the items are
    // left out.
    const WorkspaceHooks &hooks = m_target.workspace().hooks();
    const auto perform = [this](EditorCommand command) {
        return [this, command] {
            Workspace &workspace = m_target.workspace();
            const std::shared_ptr<EditorDocument> document = script();
            // The hook is tested again at this point, since an empty std::function throws when it
            // is called.
            if (!document || !workspace.hooks().perform)
                return;
            // Only Run All asks whether the script has proposals to be reviewed first, and ends
            // here if so; the three commands that run a part of the script go straight to the
            // hook.
            if (command == EditorCommand::runAll && workspace.proposals().waitsForReview(*document, runningTheScript))
                return;
            workspace.hooks().perform(workspace, command, *document);
        };
    };
    const struct {
        const char *name;
        const char *title;
        KeyCommand key;
        EditorCommand command;
    } runs[] = {
        {"runLineOrSelection", "Run Line or Selection", KeyCommand::runLineOrSelection,
         EditorCommand::runLineOrSelection},
        {"runSection", "Run Section or Chunk", KeyCommand::runSection, EditorCommand::runSection},
        {"runToCursor", "Run to Cursor", KeyCommand::runToCursor, EditorCommand::runToCursor},
        {"runAll", "Run All", KeyCommand::runAll, EditorCommand::runAll},
    };
    // Visibility is settled here, from the hooks as they are while the menu is built, so they have
    // to be set before install() runs.
    for (const auto &run : runs)
        add(menu, run.name, run.title, run.key, perform(run.command))->setVisible(bool(hooks.perform));
    menu->addSeparator();
    // "Source" is only the text the item starts with. It is a followed action, and refresh() gives
    // it whatever title MenuState has for its name.
    add(menu, "sourceOrKnit", "Source", KeyCommand::sourceOrKnit, [this] {
        Workspace &workspace = m_target.workspace();
        if (const std::shared_ptr<EditorDocument> document = script(); document && workspace.hooks().source)
            workspace.hooks().source(workspace, *document);
    })->setVisible(bool(hooks.source));
    menu->addSeparator();
    add(menu, "toggleComment", "Comment/Uncomment Lines", KeyCommand::toggleComment,
        onScript([](EditorDocument &d) { d.controller().toggleComment(); }));
    add(menu, "shiftRight", "Shift Right", KeyCommand::shiftRight,
        onScript([](EditorDocument &d) { d.controller().shiftLines(true); }));
    add(menu, "shiftLeft", "Shift Left", KeyCommand::shiftLeft,
        onScript([](EditorDocument &d) { d.controller().shiftLines(false); }));
    add(menu, "reindentLines", "Reindent Lines", KeyCommand::reindentLines,
        onScript([](EditorDocument &d) { d.controller().reindentLines(); }));
    add(menu, "insertChunk", "Insert Chunk", KeyCommand::insertChunk,
        onScript([](EditorDocument &d) { d.controller().insertChunk(); }));
    menu->addSeparator();
    // The document itself is not used: the wrapper only makes sure that a script is selected
    // before the store is told to show the field.
    add(menu, "goToLine", "Go to Line…", KeyCommand::goToLine,
        onScript([this](EditorDocument &) { m_target.workspace().documents().setShowsGoToLine(true); }));
    menu->addSeparator();
    add(menu, "inlineAssist", "Write or Change Code\u2026", KeyCommand::inlineAssist, onScript([this](EditorDocument &d) {
        Workspace &workspace = m_target.workspace();
        if (workspace.hooks().perform)
            workspace.hooks().perform(workspace, EditorCommand::inlineAssist, d);
    }));
    // The selection as it stands, spaces too; the whole script without one.
    add(menu, "explainSelection", "Explain Selection", std::nullopt, onScript([this](EditorDocument &d) {
        m_target.workspace().agents().explain(AssistantActions::selectionOrScript(d), d.title());
    }));
    add(menu, "reviewScript", "Review Script", std::nullopt,
        onScript([this](EditorDocument &d) { m_target.workspace().agents().review(d); }));
}

// ---- Session ----

void VeskCommands::buildSession(QMenuBar *bar)
{
    QMenu *menu = bar->addMenu(QStringLiteral("&Session"));
    menu->menuAction()->setObjectName(QStringLiteral("sessionMenu"));
    Workspace &workspace = m_target.workspace();
    QPointer<Workspace> guarded = &workspace;
    add(menu, "interruptR", "Interrupt R", KeyCommand::interruptR, [guarded] {
        if (guarded)
            guarded->session().interrupt();
    });
    add(menu, "restartR", "Restart R", KeyCommand::restartR, [guarded] {
        if (guarded)
            guarded->restartR();
    });
    menu->addSeparator();
    add(menu, "clearConsole", "Clear Console", KeyCommand::clearConsole, [guarded] {
        if (guarded)
            guarded->console().clear();
    });
    add(menu, "setWorkingDirectory", "Set Working Directory…", std::nullopt, [guarded] {
        if (guarded)
            guarded->chooseWorkingDirectory();
    });
    add(menu, "clearWorkspace", "Clear Workspace…", std::nullopt, [guarded] {
        if (guarded)
            guarded->confirmClearWorkspace();
    });
    menu->addSeparator();
    // The new value is worked out from the debugger's state, not from the check mark, which Qt has
    // already flipped by the time the closure runs. The change then comes back through
    // debugOnErrorChanged to refresh(), which sets the mark where MenuState gives one.
    QAction *debugOnError = add(menu, "debugOnError", "Debug on Error", std::nullopt, [guarded] {
        if (guarded)
            guarded->debugger().setDebugOnError(!guarded->debugger().debugOnError());
    });
    // Has to be set before the first refresh at the end of install(), since an action that is not
    // checkable shows no mark.
    debugOnError->setCheckable(true);

    QMenu *debugger = addMenu(menu, "debuggerMenu", "Debugger");
    const struct {
        const char *name;
        const char *title;
        KeyCommand command;
        // What is typed at the prompt of R's browser for this step. Case matters there: quitting
        // is a capital Q.
        const char *line;
    } steps[] = {
        {"debugNext", "Next Line", KeyCommand::debugNext, "n"},
        {"debugStepInto", "Step Into", KeyCommand::debugStepInto, "s"},
        {"debugFinish", "Finish Function", KeyCommand::debugFinish, "f"},
        {"debugContinue", "Continue", KeyCommand::debugContinue, "c"},
        {"debugStop", "Stop Debugging", KeyCommand::debugStop, "Q"},
    };
    for (const auto &step : steps) {
        // A string of its own for the closure: the table is local to this call, and a reference to
        // its entry would be left dangling when the item is chosen.
        const QString line = QString::fromLatin1(step.line);
        // Each item has the submenu's rule: a disabled submenu leaves its
        // items' keys working.
        // R may have left its browser since the item was last enabled: the
        // workspace sends the line only while R is still in it.
        add(debugger, step.name, step.title, step.command, [guarded, line] {
            if (guarded)
                guarded->debugger().sendDebuggerCommand(line);
        });
    }
}

// ---- Assistant ----

void VeskCommands::buildAssistant(QMenuBar *bar)
{
    QMenu *menu = bar->addMenu(QStringLiteral("&Assistant"));
    menu->menuAction()->setObjectName(QStringLiteral("assistantMenu"));
    QPointer<Workspace> guarded = &m_target.workspace();
    add(menu, "askAnalyst", "Ask the Analyst\u2026", KeyCommand::askAnalyst, [guarded] {
        if (guarded)
            guarded->consoleSession().askAnalyst();
    });
    // Both read their input again: it may have gone since the menu showed.
    add(menu, "explainLastError", "Explain Last Error", std::nullopt, [guarded] {
        if (!guarded)
            return;
        if (const std::optional<RErrorInfo> error = guarded->console().lastError())
            guarded->agents().explain(*error, guarded->console().lastFailedCode());
    });
    add(menu, "improveCurrentPlot", "Improve Current Plot", std::nullopt, [guarded] {
        if (!guarded)
            return;
        // With no plot page selected there is nothing to improve, and the agents are not called.
        if (const std::optional<qint64> page = guarded->plots().selectedPage())
            guarded->agents().improvePlot(int(*page));
    });
    add(menu, "writeSessionReport", "Write Session Report", std::nullopt, [guarded] {
        if (guarded)
            guarded->agents().writeReport();
    });
    menu->addSeparator();
    // The built-in agents, whatever the hub's own list holds.
    QMenu *newConversation = addMenu(menu, "newConversationMenu", "New Conversation");
    for (const AgentProfile &profile : AgentProfile::builtIn()) {
        // Named by the profile's id, while the title shows its name, so the wording can change
        // without changing the object name. The closure keeps its own copy of the profile.
        add(newConversation, QStringLiteral("newConversation.") + profile.id, profile.name, std::nullopt,
            [guarded, profile] {
                if (guarded)
                    AssistantActions::newConversation(*guarded, profile);
            });
    }
}

// ---- Help ----

void VeskCommands::buildHelp(QMenuBar *bar)
{
    QMenu *menu = bar->addMenu(QStringLiteral("&Help"));
    menu->menuAction()->setObjectName(QStringLiteral("helpMenu"));
    QPointer<Workspace> guarded = &m_target.workspace();
    // The page first, then the Help tab shows it.
    add(
        menu, "rHelp", "R Help", std::nullopt,
        [guarded] {
            if (guarded)
                guarded->help().show(HelpModel::home());
        },
        false);
    add(
        menu, "introductionToR", "An Introduction to R", std::nullopt,
        [guarded] {
            if (guarded)
                guarded->help().show(QStringLiteral("/doc/manual/R-intro.html"), std::nullopt);
        },
        false);
    menu->addSeparator();
    // The bar can be captured as a plain pointer: it owns this menu, which owns the action, so the
    // action cannot outlive it.
    add(menu, "keyboardShortcuts", "Keyboard Shortcuts", std::nullopt, [bar] { ShortcutsWindow::showShared(bar); });
}

// ---- state ----

void VeskCommands::followSelectedScript()
{
    // The old connections go first. The same script is often still selected when the list of tabs
    // changes; without this each change would add another pair, one rename would refresh several
    // times, and scripts no longer selected would go on refreshing the menus.
    for (const QMetaObject::Connection &connection : std::as_const(m_scriptConnections))
        disconnect(connection);
    m_scriptConnections.clear();
    if (const std::shared_ptr<EditorDocument> document = script()) {
        // The language follows the file name and the suggested name.
        m_scriptConnections = {
            connect(document.get(), &EditorDocument::urlChanged, this, &VeskCommands::refresh),
            connect(document.get(), &EditorDocument::suggestedNameChanged, this, &VeskCommands::refresh),
        };
    }
    refresh();
}

void VeskCommands::scheduleRefresh()
{
    // Starting a timer that already runs only starts it over, so a hundred calls in one turn of
    // the event loop still end in a single refresh.
    m_refreshTimer.start();
}

void VeskCommands::refresh()
{
    // A refresh made now covers the one that was scheduled, so the pending one is dropped.
    m_refreshTimer.stop();
    // Taken once for the whole pass, so all items are set from the same state.
    const MenuState state = MenuState::of(m_target.workspace());
    for (const QPointer<QAction> &action : std::as_const(m_following)) {
        if (!action)
            continue;
        const QString name = action->objectName();
        action->setEnabled(state.isEnabled(name));
        // No title for a name means that the text given when the item was built stays. The check
        // mark below follows the same rule, while the enabled state is set for every item in the
        // list.
        if (const std::optional<QString> title = state.title(name))
            action->setText(*title);
        if (const std::optional<bool> checked = state.isChecked(name))
            action->setChecked(*checked);
    }
}

} // namespace vesk
