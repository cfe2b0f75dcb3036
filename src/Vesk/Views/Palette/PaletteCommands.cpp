/*
 * Builds the palette's command rows from one fixed table. Each table entry pairs a condition with
 * a function that makes its rows; context() takes down the state the conditions depend on, and
 * items() walks the table in order and keeps the rows of the entries that hold. Conditions are
 * judged when the list is built, whereas an operation runs later, on a workspace checked again at
 * that moment. What a row is about, such as a script, an error or a plot, is captured when the row
 * is made.
 */
#include "Views/Palette/PaletteCommands.h"

#include "Agents/AgentHub.h"
#include "Views/Assistant/AssistantActions.h"
#include "Keys/InspectorTab.h"
#include "Panes/PlotStore.h"
#include "Keys/KeyBindings.h"
#include "Keys/NavigatorTab.h"
#include "App/Workspace.h"
#include "Panes/PackageStore.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Views/FindNavigator/FindActions.h"

#include <QPointer>

#include <functional>

namespace vesk::PaletteCommands {

namespace {

using Operation = std::function<void(Workspace &)>;

// When a row is in the table.
enum class When { always, script, lastError, selectedPlot };

// make may read the Context member its condition tests without checking it again, because items()
// calls it only after holds() has agreed. A new condition needs its case in holds() as well.
struct Row {
    When when;
    // A rule over tabs makes several rows.
    std::function<QList<PaletteItem>(Workspace &, const Context &)> make;
};

// Turns an operation on a workspace into an action without arguments. The row may outlive the
// workspace, so a guarded pointer is kept and the action does nothing once the workspace is gone.
std::function<void()> on(Workspace &workspace, Operation operation)
{
    return [workspace = QPointer<Workspace>(&workspace), operation = std::move(operation)] {
        if (workspace)
            operation(*workspace);
    };
}

// The key serves just to show the shortcut beside the title; nothing is bound to it here. Without
// a key, or when the key has no text, item.shortcut is left unset.
PaletteItem command(Workspace &workspace, const QString &title, const QString &symbol,
                    std::optional<KeyCommand> key, Operation operation)
{
    PaletteItem item;
    item.section = PaletteItem::Section::commands;
    item.title = title;
    item.symbol = symbol;
    if (key) {
        if (const QString keys = KeyBindings::text(*key); !keys.isEmpty())
            item.shortcut = keys;
    }
    item.action = on(workspace, std::move(operation));
    return item;
}

// The subtitle names the agent the row addresses, or the error it explains.
PaletteItem subtitled(PaletteItem item, const QString &subtitle)
{
    item.subtitle = subtitle;
    return item;
}

// Wraps an entry that always makes exactly one row. The arguments are captured by copy, since the
// table keeps this function long after the call has returned, and each call of make builds a new
// item from them.
Row single(When when, QString title, QString symbol, std::optional<KeyCommand> key, Operation operation)
{
    return {when, [=](Workspace &workspace, const Context &) {
                return QList<PaletteItem>{command(workspace, title, symbol, key, operation)};
            }};
}

// In display order; rows of later work go in at their place.
const QList<Row> &table()
{
    // Built once, on the first call, and shared by all workspaces after that. For this reason no
    // entry may capture a workspace: make and the operations are handed the one to use.
    static const QList<Row> rows{
        single(When::always, QStringLiteral("New Script"), QStringLiteral("doc.badge.plus"), KeyCommand::newScript,
               [](Workspace &w) { w.documents().newScript(QString(), CodeLanguage::r, std::nullopt); }),
        single(When::always, QStringLiteral("Open File\u2026"), QStringLiteral("folder"), KeyCommand::open,
               [](Workspace &w) { w.documents().openPanel(); }),
        single(When::always, QStringLiteral("Open Folder\u2026"), QStringLiteral("folder.badge.gearshape"),
               KeyCommand::openFolder, [](Workspace &w) { w.chooseProject(); }),
        single(When::always, QStringLiteral("Find in Files\u2026"), QStringLiteral("magnifyingglass"),
               KeyCommand::findInFiles, [](Workspace &w) { FindActions::showFindInFiles(w, false); }),
        // The selected script's rows, each holding that script.
        {When::script,
         [](Workspace &workspace, const Context &context) {
             // Not null here, as the condition is When::script. The shared pointer keeps the
             // document alive for the actions, which act on this script even if another is
             // selected before they run.
             const std::shared_ptr<EditorDocument> script = context.script;
             // The language changes the title alone; the action is the same for both. An R
             // Markdown document reads "Knit Document", any other "Source Script".
             const bool knits = script->language() == CodeLanguage::rMarkdown;
             return QList<PaletteItem>{
                 command(workspace, knits ? QStringLiteral("Knit Document") : QStringLiteral("Source Script"),
                         QStringLiteral("arrow.right.doc.on.clipboard"), KeyCommand::sourceOrKnit,
                         [script](Workspace &w) { w.source(script); }),
                 // Refused, with the reminder, while a proposal on it waits.
                 command(workspace, QStringLiteral("Run All"), QStringLiteral("play.fill"), KeyCommand::runAll,
                         [script](Workspace &w) { w.runAll(script); }),
                 command(workspace, QStringLiteral("Write or Change Code\u2026"), QStringLiteral("text.insert"),
                         KeyCommand::inlineAssist,
                         [script](Workspace &w) { w.perform(EditorCommand::inlineAssist, script); }),
                 subtitled(command(workspace, QStringLiteral("Review Script"), QStringLiteral("checklist"),
                                   std::nullopt, [script](Workspace &w) { w.agents().review(*script); }),
                           QStringLiteral("Reviewer")),
             };
         }},
        single(When::always, QStringLiteral("Restart R"), QStringLiteral("arrow.counterclockwise"),
               KeyCommand::restartR, [](Workspace &w) { w.restartR(); }),
        single(When::always, QStringLiteral("Interrupt R"), QStringLiteral("stop.fill"), KeyCommand::interruptR,
               [](Workspace &w) { w.session().interrupt(); }),
        single(When::always, QStringLiteral("Clear Console"), QStringLiteral("trash"), KeyCommand::clearConsole,
               [](Workspace &w) { w.console().clear(); }),
        single(When::always, QStringLiteral("Set Working Directory\u2026"), QStringLiteral("folder"), std::nullopt,
               [](Workspace &w) { w.chooseWorkingDirectory(); }),
        single(When::always, QStringLiteral("Clear Workspace\u2026"), QStringLiteral("xmark.bin"), std::nullopt,
               [](Workspace &w) { w.confirmClearWorkspace(); }),
        // The Packages tab first, so its pane is there to open the sheet.
        single(When::always, QStringLiteral("Install Packages\u2026"), QStringLiteral("shippingbox"), std::nullopt,
               [](Workspace &w) {
                   w.viewState().showNavigatorTab(NavigatorTab::Packages);
                   w.packages().setInstallPackagesRequested(true);
               }),
        // The error captured with the row; its code is read when it runs.
        {When::lastError,
         [](Workspace &workspace, const Context &context) {
             // Safe to dereference under When::lastError. The copy keeps the row's subtitle and
             // the error it explains the same, even if a newer error comes in before the row is
             // run.
             const RErrorInfo error = *context.lastError;
             return QList<PaletteItem>{subtitled(
                 command(workspace, QStringLiteral("Explain Last Error"), QStringLiteral("questionmark.bubble"),
                         std::nullopt,
                         [error](Workspace &w) { w.agents().explain(error, w.console().lastFailedCode()); }),
                 error.message)};
         }},
        {When::selectedPlot,
         [](Workspace &workspace, const Context &context) {
             // The page's id is held rather than the page, so the action names the plot that was
             // selected when the row was made and doesn't depend on a pointer into the plot store.
             const int page = *context.selectedPlot;
             return QList<PaletteItem>{subtitled(
                 command(workspace, QStringLiteral("Improve Current Plot"), QStringLiteral("paintbrush.pointed"),
                         std::nullopt, [page](Workspace &w) { w.agents().improvePlot(page); }),
                 QStringLiteral("Plot Designer"))};
         }},
        {When::always,
         [](Workspace &workspace, const Context &) {
             // Written out instead of using single(), which has no way to give a subtitle.
             return QList<PaletteItem>{subtitled(
                 command(workspace, QStringLiteral("Write Session Report"), QStringLiteral("doc.richtext"),
                         std::nullopt, [](Workspace &w) { w.agents().writeReport(); }),
                 QStringLiteral("Reporter"))};
         }},
        // One row for each inspector tab, in the tabs' order.
        {When::always,
         [](Workspace &workspace, const Context &) {
             QList<PaletteItem> rows;
             // Each row captures its own tab by value. The titles come from the tab list, so a tab
             // added there gets its row without a change here.
             for (const InspectorTab tab : InspectorTabs::all()) {
                 rows.append(command(workspace, QStringLiteral("Show ") + InspectorTabs::title(tab),
                                     InspectorTabs::symbol(tab), std::nullopt,
                                     [tab](Workspace &w) { w.viewState().showInspectorTab(tab); }));
             }
             return rows;
         }},
        // One row for each navigator tab that has its pane, in the tabs' order.
        {When::always,
         [](Workspace &workspace, const Context &) {
             QList<PaletteItem> rows;
             for (const NavigatorTab tab : NavigatorTabs::all()) {
                 // The title is made the same way as for the inspector tabs, and the action
                 // selects the tab through the view state.
                 rows.append(command(workspace, QStringLiteral("Show ") + NavigatorTabs::title(tab),
                                     NavigatorTabs::symbol(tab), std::nullopt,
                                     [tab](Workspace &w) { w.viewState().showNavigatorTab(tab); }));
             }
             return rows;
         }},
        single(When::always, QStringLiteral("Show Assistant"), QStringLiteral("bubble.left.and.text.bubble.right"),
               KeyCommand::toggleSidebar, [](Workspace &w) { AssistantActions::showAssistant(w); }),
    };
    return rows;
}

// The switch has no default, so a compiler that checks enum switches can point out a condition
// added without a case. The return after it is reached only by a value outside the enum.
bool holds(When when, const Context &context)
{
    switch (when) {
    case When::always: return true;
    case When::script: return context.script != nullptr;
    case When::lastError: return context.lastError.has_value();
    case When::selectedPlot: return context.selectedPlot.has_value();
    }
    return false;
}

} // namespace

// A snapshot: later changes in the workspace don't reach it, so a list built from it is consistent
// in itself.
Context context(Workspace &workspace)
{
    Context context;
    // With nothing selected the script stays null. A selected item that gives no script leaves it
    // null too, and the script rows drop out in both cases.
    if (const std::optional<OpenItem> selected = workspace.documents().selected())
        context.script = selected->script();
    context.lastError = workspace.console().lastError();
    // The page pointer is used only here to read the id, and isn't kept in the context.
    if (const PlotStore::Page *page = workspace.plots().selected())
        context.selectedPlot = int(page->id);
    return context;
}

// Takes the snapshot and builds from it in one go; CommandPalette::commandItems() comes in this
// way each time it computes its list.
QList<PaletteItem> items(Workspace &workspace)
{
    return items(workspace, context(workspace));
}

// Depends on the given context for which rows appear, so a caller can ask for the rows of a state
// other than the workspace's present one. An empty context still gives the rows marked
// When::always.
QList<PaletteItem> items(Workspace &workspace, const Context &context)
{
    QList<PaletteItem> items;
    // The order of the table is the order of the result, and an entry that makes several rows puts
    // them in together at its place.
    for (const Row &row : table()) {
        if (holds(row.when, context))
            items += row.make(workspace, context);
    }
    return items;
}

} // namespace vesk::PaletteCommands
