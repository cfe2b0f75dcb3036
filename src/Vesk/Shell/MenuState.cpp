/*
 * Takes a snapshot of a workspace and derives menu states from it. of() copies what the rules need
 * out of the session, documents, console, debugger, plots and view state; isEnabled(), title() and
 * isChecked() then work on those fields alone. A snapshot therefore goes stale when the workspace
 * changes and has to be taken again. Item names are plain strings, so a misspelt one matches no
 * rule and falls through to the default.
 */
#include "Shell/MenuState.h"

#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/PlotStore.h"

#include <QSet>

namespace vesk {

namespace {

using Kind = RSession::Status::Kind;

// Items that need a selected script.
const QSet<QString> &scriptItems()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QSet<QString> items = {
        "save", "saveAs", "toggleComment", "shiftRight", "shiftLeft", "reindentLines", "goToLine",
        "inlineAssist", "explainSelection", "reviewScript",
    };
    return items;
}

// Items that need a selected script and R running.
const QSet<QString> &runItems()
{
    static const QSet<QString> items = {"runLineOrSelection", "runSection", "runToCursor", "runAll",
                                        "sourceOrKnit"};
    return items;
}

// Items enabled while the status is Debugging, whichever tab is selected.
const QSet<QString> &debuggerItems()
{
    static const QSet<QString> items = {"debuggerMenu", "debugNext",     "debugStepInto",
                                        "debugFinish",  "debugContinue", "debugStop"};
    return items;
}

} // namespace

MenuState MenuState::of(Workspace &workspace)
{
    MenuState state;
    RSession &session = workspace.session();
    state.status = session.status().kind();
    state.isExecuting = session.isExecuting();
    // With nothing selected, tab, language and scriptHasFile keep their defaults: none, r and
    // false.
    if (const std::optional<OpenItem> selected = workspace.documents().selected()) {
        state.tab = selected->isScript() ? Tab::script : Tab::data;
        // Without a script the language stays at its default, r, so it says nothing by itself; the
        // rules below test tab along with it.
        if (const std::shared_ptr<EditorDocument> &script = selected->script()) {
            state.language = script->language();
            state.scriptHasFile = script->url().has_value();
        }
    }
    state.hasLastError = workspace.console().lastError().has_value();
    state.debugOnError = workspace.debugger().debugOnError();
    state.hasSelectedPlot = workspace.plots().selectedPage().has_value();
    state.showsAssistant = workspace.viewState().sidebarMode() == SidebarMode::Assistant;
    return state;
}

bool MenuState::hasR() const
{
    return RSession::Status::isReady(status);
}

// The first rule that names the item decides. With a script selected and R not running, "save" is
// enabled and "runAll" is not.
bool MenuState::isEnabled(const QString &item) const
{
    const bool script = tab == Tab::script;
    if (scriptItems().contains(item))
        return script;
    if (runItems().contains(item))
        return script && hasR();
    if (debuggerItems().contains(item))
        return status == Kind::Debugging;
    if (item == u"revert")
        return script && scriptHasFile;
    if (item == u"insertChunk")
        return script && language == CodeLanguage::rMarkdown;
    // Waiting for input counts as well as executing, so a prompt can be interrupted too.
    if (item == u"interruptR")
        return isExecuting || status == Kind::WaitingForInput;
    if (item == u"setWorkingDirectory" || item == u"clearWorkspace")
        return hasR();
    if (item == u"explainLastError")
        return hasLastError;
    if (item == u"improveCurrentPlot")
        return hasSelectedPlot;
    return true;
}

std::optional<QString> MenuState::title(const QString &item) const
{
    if (item == u"closeTab")
        return tab == Tab::none ? QStringLiteral("Close") : QStringLiteral("Close Tab");
    // The title ignores whether R runs; isEnabled() settles that separately.
    if (item == u"sourceOrKnit")
        return tab == Tab::script && language == CodeLanguage::rMarkdown ? QStringLiteral("Knit")
                                                                          : QStringLiteral("Source");
    if (item == u"toggleSidebar")
        return showsAssistant ? QStringLiteral("Show Navigator") : QStringLiteral("Show Assistant");
    return std::nullopt;
}

std::optional<bool> MenuState::isChecked(const QString &item) const
{
    if (item == u"debugOnError")
        return debugOnError;
    return std::nullopt;
}

void PrintTo(const MenuState &state, std::ostream *os)
{
    // Indexed by the numeric value of status, so the order must match Kind's enumerators, and a
    // new one needs its entry here.
    static const char *const statuses[] = {"debugging", "stopped", "notStarted", "starting",
                                           "idle",      "busy",    "waitingForInput"};
    static const char *const tabs[] = {"no tab", "script", "data"};
    *os << statuses[int(state.status)] << (state.isExecuting ? ", executing, " : ", ") << tabs[int(state.tab)]
        << (state.language == CodeLanguage::rMarkdown ? " (R Markdown)" : "")
        << (state.scriptHasFile ? " with a file" : "") << (state.hasLastError ? ", last error" : "")
        << (state.hasSelectedPlot ? ", selected plot" : "") << (state.showsAssistant ? ", assistant" : "");
}

} // namespace vesk
