/*
 * Shows one of four things in the viewer pane: a web page, a running activity, a problem, or an
 * empty state with suggestions. The workspace's view state holds the URL, activity text and
 * problem; its change signals lead to refresh, which asks choose what to show and then builds,
 * updates or deletes the widgets to match. Buttons and suggestions mostly act on the workspace
 * rather than on the widgets, so their effect comes back through the same signals. While a page is
 * up, an activity appears as a capsule that slides in over it and out again.
 */
#include "Views/Viewer/ViewerPane.h"

#include "Agents/AgentHub.h"
#include "Agents/AgentProfile.h"
#include "GuardedContinuation.h"
#include "Views/Assistant/AssistantActions.h"
#include "App/KnitRunner.h"
#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/PackageStore.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/Capsule.h"
#include "Views/Controls/PaneHeader.h"
#include "Views/Viewer/ViewerActivity.h"
#include "Views/Viewer/ViewerWebView.h"
#include "Views/Web/WebViewHost.h"
#include "PathText.h"

#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

// With a page and a problem this gives Problem; add a running activity and it gives Page, with the
// activity as a capsule on top. An activity without a page fills the pane.
ViewerPane::Shown ViewerPane::choose(bool hasPage, bool hasActivity, bool hasProblem)
{
    // A problem is newer than the page it covers (a knit or an install
    // clears it as it starts, a page shown clears it too), so a failed knit
    // is not hidden behind the report it did not replace; Dismiss goes back
    // to that report.
    if (hasProblem && !hasActivity)
        return Shown::Problem;
    // A problem can get this far only while something runs, so the old page stays in view during a
    // new knit.
    if (hasPage)
        return Shown::Page;
    if (hasActivity)
        return Shown::Activity;
    return hasProblem ? Shown::Problem : Shown::Empty;
}

// The order of the table decides, not that of the installed list: with DT and leaflet both
// installed, the leaflet example is returned. Without a match there is no value, and
// viewerSuggestions leaves the entry out.
std::optional<QString> ViewerPane::widgetExample(const QList<RPackage> &installed)
{
    static const std::pair<const char *, const char *> examples[] = {
        {"plotly", "plotly::plot_ly(mtcars, x = ~wt, y = ~mpg, color = ~factor(cyl))"},
        {"leaflet", "leaflet::addTiles(leaflet::leaflet())"},
        {"DT", "DT::datatable(mtcars)"},
        {"dygraphs", "dygraphs::dygraph(ldeaths)"},
    };
    QSet<QString> names;
    for (const RPackage &package : installed)
        names.insert(package.name);
    for (const auto &[package, code] : examples) {
        if (names.contains(QString::fromLatin1(package)))
            return QString::fromLatin1(code);
    }
    return std::nullopt;
}

// The starting text of the document that the "New R Markdown report" suggestion opens. It ends at
// the closing fence, without a final newline.
QString ViewerPane::reportTemplate()
{
    return QStringLiteral("---\n"
                          "title: \"Untitled\"\n"
                          "output: html_document\n"
                          "---\n"
                          "\n"
                          "```{r setup, include=FALSE}\n"
                          "knitr::opts_chunk$set(echo = TRUE)\n"
                          "```\n"
                          "\n"
                          "## Overview\n"
                          "\n"
                          "```{r}\n"
                          "summary(cars)\n"
                          "```\n"
                          "\n"
                          "```{r, echo=FALSE}\n"
                          "plot(pressure)\n"
                          "```");
}

// A file is named without its folder, and a page by its host alone, so one served from localhost
// on port 4321 reads "localhost". A URL without a host, such as about:blank, is shown whole. The
// tooltip carries the full path or URL.
QString ViewerPane::addressText(const QUrl &url)
{
    if (url.isLocalFile())
        return PathText::displayName(url.fileName());
    return url.host().isEmpty() ? url.toString() : url.host();
}

QString ViewerPane::addressToolTip(const QUrl &url)
{
    return url.isLocalFile() ? PathText::displayName(url.toLocalFile()) : url.toString();
}

ViewerPane::ViewerPane(Workspace &workspace, QWebEngineProfile *profile, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_profile(profile)
{
    setObjectName(QStringLiteral("viewerPane"));
    setMinimumSize(0, 0);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    WorkspaceViewState &view = workspace.viewState();
    // The brace list deduces a single type, so a signal added here must have the same signature as
    // the other four-way members of the list; one with another signature needs its own connect.
    for (auto signal : {&WorkspaceViewState::viewerURLChanged, &WorkspaceViewState::viewerReloadsChanged,
                        &WorkspaceViewState::viewerActivityChanged, &WorkspaceViewState::viewerProblemChanged})
        connect(&view, signal, this, &ViewerPane::refresh);
    // The suggestions follow the selected script and the installed packages.
    connect(&workspace.documents(), &DocumentStore::selectedIDChanged, this, &ViewerPane::refresh);
    connect(&workspace.packages(), &PackageStore::packagesChanged, this, &ViewerPane::refresh);
    // The signals only report later changes, so the first content has to be built here.
    refresh();
}

// Null when nothing is selected, when the selected item is not a script, or when the script is not
// R Markdown. The tests run in this order because script() is used only after isScript() has held.
std::shared_ptr<EditorDocument> ViewerPane::selectedReport() const
{
    const std::optional<OpenItem> selected = m_workspace.documents().selected();
    if (!selected || !selected->isScript() || selected->script()->language() != CodeLanguage::rMarkdown)
        return nullptr;
    return selected->script();
}

// Suggestions for the empty pane. The knit entry needs a selected R Markdown script and the
// example entry an installed widget package; the others are there regardless. Each workspace
// action holds a QPointer and tests it when run, as the workspace may be gone by then.
QList<PaneEmptyState::Suggestion> ViewerPane::viewerSuggestions()
{
    QList<PaneEmptyState::Suggestion> out;
    QPointer<Workspace> workspace(&m_workspace);
    // The action shares ownership of the report, so it knits this document even if the selection
    // has moved on or the tab has closed.
    if (const std::shared_ptr<EditorDocument> report = selectedReport()) {
        out.append({QStringLiteral("Knit \u201c") + report->title() + QStringLiteral("\u201d"),
                    QStringLiteral("doc.richtext"), false, [workspace, report] {
                        if (workspace)
                            workspace->knitting().knit(report);
                    }});
    }
    out.append({QStringLiteral("New R Markdown report"), QStringLiteral("doc.badge.plus"), false, [workspace] {
                    if (!workspace)
                        return;
                    const std::shared_ptr<EditorDocument> script =
                        workspace->documents().newScript(reportTemplate(), CodeLanguage::rMarkdown, std::nullopt);
                    if (script)
                        script->setSuggestedName(QStringLiteral("report.Rmd"));
                }});
    out.append({QStringLiteral("Write a session report with the Reporter"), QStringLiteral("text.document"), false,
                [workspace] {
                    if (workspace)
                        workspace->agents().writeReport();
                }});
    if (const std::optional<QString> example = widgetExample(m_workspace.packages().packages())) {
        // The code is copied into the action, since the local optional ends with this block.
        out.append({*example, QStringLiteral("play.fill"), true, [workspace, code = *example] {
                        if (workspace)
                            workspace->run(code, ExecOrigin::console(), std::nullopt, 1);
                    }});
    }
    out.append({QStringLiteral("Open an HTML file\u2026"), QStringLiteral("folder"), false,
                guarded(this, [this] { openHTMLFile(); })});
    return out;
}

// Offered for every problem other than a failed knit. The install entry appears only when Homebrew
// is found; the download and Dismiss do not depend on it.
QList<PaneEmptyState::Suggestion> ViewerPane::pandocSuggestions()
{
    QList<PaneEmptyState::Suggestion> out;
    QPointer<Workspace> workspace(&m_workspace);
    if (m_workspace.knitting().hasHomebrew()) {
        out.append({QStringLiteral("Install Pandoc with Homebrew"), QStringLiteral("arrow.down.circle"), false,
                    [workspace] {
                        if (workspace)
                            workspace->knitting().installPandoc();
                    }});
    }
    out.append({QStringLiteral("Download Pandoc"), QStringLiteral("safari"), false, [workspace] {
                    if (workspace)
                        workspace->documents().platform().openURL(KnitRunner::pandocInstallationPage());
                }});
    // Clearing the problem changes what choose returns: the page comes back if a URL is still set,
    // otherwise the pane is empty.
    out.append({QStringLiteral("Dismiss"), QStringLiteral("xmark"), false, [workspace] {
                    if (workspace)
                        workspace->viewState().setViewerProblem(std::nullopt);
                }});
    return out;
}

// Without a selected R Markdown script only Dismiss is offered. A change of selection triggers
// refresh, which builds this list again, so the entries follow the selected report.
QList<PaneEmptyState::Suggestion> ViewerPane::knitFailureSuggestions()
{
    QList<PaneEmptyState::Suggestion> out;
    QPointer<Workspace> workspace(&m_workspace);
    if (const std::shared_ptr<EditorDocument> report = selectedReport()) {
        out.append({QStringLiteral("Knit again"), QStringLiteral("arrow.clockwise"), false, [workspace, report] {
                        if (workspace)
                            workspace->knitting().knit(report);
                    }});
        // Only while the problem is still this knit's failure.
        out.append({QStringLiteral("Ask the Analyst to fix it"), QStringLiteral("stethoscope"), false,
                    [workspace, report] {
                        if (!workspace)
                            return;
                        const std::optional<ViewerProblem> &problem = workspace->viewState().viewerProblem();
                        // Read at the click, not when the list was built, so the message sent is
                        // the current one; a cleared problem or one of another kind ends the
                        // action here.
                        const auto *failed = problem ? std::get_if<ViewerProblem::KnitFailed>(&problem->value) : nullptr;
                        if (!failed)
                            return;
                        AssistantActions::ask(*workspace, AgentProfile::analyst(),
                                              QStringLiteral("Knitting ") + report->title()
                                                  + QStringLiteral(" failed with this error. Find the cause in the "
                                                                   "document and fix it.\n\n")
                                                  + failed->message);
                    }});
    }
    out.append({QStringLiteral("Dismiss"), QStringLiteral("xmark"), false, [workspace] {
                    if (workspace)
                        workspace->viewState().setViewerProblem(std::nullopt);
                }});
    return out;
}

// The callback captures the workspace and not the pane. Without a path the viewer stays as it was;
// with one, the new URL reaches the page through viewerURLChanged and refresh.
void ViewerPane::openHTMLFile()
{
    QPointer<Workspace> workspace(&m_workspace);
    m_workspace.documents().platform().htmlPanel(m_workspace.environment().workingDirectory(), this,
                                                 [workspace](const std::optional<QString> &path) {
                                                     if (workspace && path)
                                                         workspace->viewState().setViewerURL(QUrl::fromLocalFile(*path));
                                                 });
}

// Brings the widgets in line with the view state, and may run at any time and repeatedly: what
// already matches is kept. Each branch dereferences only the optionals that choose has found set.
// The code relies on m_state and m_activity reading null once their widgets are deleted, because
// they are tested later without being reset.
void ViewerPane::refresh()
{
    const WorkspaceViewState &view = m_workspace.viewState();
    m_shown = choose(view.viewerURL().has_value(), view.viewerActivity().has_value(), view.viewerProblem().has_value());
    if (m_shown == Shown::Page) {
        if (m_state)
            delete m_state;
        // Must come before the text comparison below. A full-pane activity with the same text
        // would otherwise pass as the capsule and stay in the pane's layout beside the page.
        if (m_activity && !m_activity->isCompact())
            delete m_activity;
        showPage(*view.viewerURL());
        // The capsule over the page while something runs.
        if (view.viewerActivity()) {
            // ViewerActivity adds the ellipsis to its label, so it is added here as well. Without
            // it the texts would never match, and every refresh would rebuild the capsule and
            // restart its spinner.
            if (!m_activity || m_activity->text() != *view.viewerActivity() + QStringLiteral("\u2026")) {
                // A new text replaces the capsule in place.
                const bool replacing = m_activity;
                // Whether there was an old capsule is noted before this delete, since only a
                // capsule that replaces none slides in.
                delete m_activity;
                m_activity = new ViewerActivity(*view.viewerActivity(), true, m_stage);
                // A child added to a parent already on screen stays hidden until shown. It is then
                // placed before enterCapsule, which takes the capsule's current position as the
                // end of the slide.
                m_activity->show();
                placeCapsule();
                if (!replacing)
                    enterCapsule();
            }
            // Keeps the capsule above the web view, its sibling in the stage.
            m_activity->raise();
        } else {
            dropCapsule();
        }
        return;
    }
    // The other three kinds do not keep the page. Its URL stays in the view state, so dismissing a
    // problem builds the page again. A capsule lives in the page's stage and goes with it, which
    // leaves either a full-pane activity or none for the test below.
    dropPage();
    if (m_shown == Shown::Activity) {
        delete m_state;
        if (!m_activity || m_activity->text() != *view.viewerActivity() + QStringLiteral("\u2026")) {
            delete m_activity;
            m_activity = new ViewerActivity(*view.viewerActivity(), false, this);
            layout()->addWidget(m_activity);
        }
        return;
    }
    // Problem and Empty both use m_state, so a finished activity has to leave the layout first.
    delete m_activity;
    if (m_shown == Shown::Problem) {
        const ViewerProblem &problem = *view.viewerProblem();
        // Any kind of problem other than KnitFailed gets the Pandoc suggestions.
        const bool knit = std::holds_alternative<ViewerProblem::KnitFailed>(problem.value);
        showState(problem.symbol(), problem.title(), problem.text(),
                  knit ? knitFailureSuggestions() : pandocSuggestions());
        return;
    }
    showState(QStringLiteral("safari"), QStringLiteral("Nothing to show"),
              QStringLiteral("HTML widgets, Shiny apps and knitted reports open here."), viewerSuggestions());
}

void ViewerPane::showState(const QString &symbol, const QString &title, const QString &message,
                           QList<PaneEmptyState::Suggestion> suggestions)
{
    // A new state only when its texts change, so a click's own button is
    // not destroyed under it by an unrelated refresh.
    if (m_state && m_state->property("vesk.state").toStringList() == QStringList{symbol, title, message}) {
        // The suggestions are replaced even when the texts are the same, because the selected
        // script or the installed packages may have changed.
        m_state->setSuggestions(std::move(suggestions));
        return;
    }
    delete m_state;
    m_state = new PaneEmptyState(symbol, title, message, std::move(suggestions), this);
    m_state->setObjectName(QStringLiteral("viewerState"));
    // The three texts are kept on the widget as the key the next call compares with.
    m_state->setProperty("vesk.state", QStringList{symbol, title, message});
    layout()->addWidget(m_state);
}

// Needs m_header, which becomes the parent. The button gets no icon here: the symbol's name is
// stored as a property, and paintHeader draws it in the current colours. It takes no focus, so a
// click leaves the keyboard where it was.
QToolButton *ViewerPane::iconButton(const QString &symbol, const QString &help)
{
    auto *button = new QToolButton(m_header);
    button->setObjectName(symbol);
    button->setProperty("vesk.symbol", symbol);
    button->setAutoRaise(true);
    button->setFixedSize(26, 24);
    button->setIconSize(QSize(13, 13));
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

// Empty without a page, as dropPage clears the pointers. For a web address the list is reload,
// browser and clear, because "Show in File Manager" is hidden.
QList<QToolButton *> ViewerPane::headerButtons() const
{
    QList<QToolButton *> out;
    for (QToolButton *button : {m_reload, m_reveal, m_browser, m_clear}) {
        // isHidden tells whether the button itself was hidden; isVisible would also be false
        // whenever the pane is off screen.
        if (button && !button->isHidden())
            out.append(button);
    }
    return out;
}

// Builds the header, the host and the web view the first time, and afterwards only updates them
// for the new URL and reload count. Keeping the view avoids making a new one for every refresh,
// including those caused by a selection or package change.
void ViewerPane::showPage(const QUrl &url)
{
    const qint64 reloads = m_workspace.viewState().viewerReloads();
    if (!m_page) {
        m_page = new QWidget(this);
        m_page->setObjectName(QStringLiteral("viewerPage"));
        auto *column = new QVBoxLayout(m_page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *header = new PaneHeader(8, m_page);
        m_header = header;
        m_header->setObjectName(QStringLiteral("viewerHeader"));
        m_header->setFont(SystemFonts::system(11.5, QFont::Medium));
        QHBoxLayout *row = header->row();
        auto *address = new Capsule(m_header);
        address->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        address->setFixedHeight(24);
        address->row()->setContentsMargins(9, 0, 9, 0);
        address->row()->setSpacing(6);
        m_addressIcon = new QLabel(address);
        m_addressIcon->setFixedSize(11, 11);
        address->add(m_addressIcon);
        m_address = new ElidedLabel(address);
        m_address->setObjectName(QStringLiteral("viewerAddress"));
        m_address->setTextFont(SystemFonts::system(12));
        m_address->setMaximumLines(1);
        m_address->setElideMode(Qt::ElideMiddle);
        m_address->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        address->row()->addWidget(m_address, 1);
        row->addWidget(address, 1);
        auto *buttons = new Capsule(m_header);
        buttons->row()->setContentsMargins(0, 0, 0, 0);
        buttons->row()->setSpacing(0);
        m_reload = iconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Reload"));
        m_reveal = iconButton(QStringLiteral("folder"), QStringLiteral("Show in File Manager"));
        m_browser = iconButton(QStringLiteral("safari"), QStringLiteral("Open in browser"));
        m_clear = iconButton(QStringLiteral("xmark"), QStringLiteral("Clear viewer"));
        for (QToolButton *button : {m_reload, m_reveal, m_browser, m_clear})
            buttons->add(button);
        row->addWidget(buttons);
        column->addWidget(m_header);
        QPointer<Workspace> workspace(&m_workspace);
        // Reload goes to the view state and not to m_view; refresh runs on viewerReloadsChanged
        // and passes the current count to the view.
        connect(m_reload, &QToolButton::clicked, this, [workspace] {
            if (workspace)
                workspace->viewState().reloadViewer();
        });
        connect(m_reveal, &QToolButton::clicked, this, [workspace] {
            // The buttons outlive a change of URL, so each reads the URL at the click instead of
            // capturing the one the header was built for.
            if (workspace && workspace->viewState().viewerURL() && workspace->viewState().viewerURL()->isLocalFile())
                workspace->documents().platform().showInFileManager(workspace->viewState().viewerURL()->toLocalFile());
        });
        connect(m_browser, &QToolButton::clicked, this, [workspace] {
            if (workspace && workspace->viewState().viewerURL())
                workspace->documents().platform().openURL(*workspace->viewState().viewerURL());
        });
        connect(m_clear, &QToolButton::clicked, this, [workspace] {
            // Later: the click's own button goes with the page.
            QTimer::singleShot(0, workspace, [workspace] {
                if (workspace)
                    workspace->viewState().setViewerURL(std::nullopt);
            });
        });
        m_host = new WebViewHost(m_page);
        m_stage = m_host->stage();
        // Lets eventFilter centre the capsule again when the stage changes size.
        m_stage->installEventFilter(this);
        column->addWidget(m_host, 1);
        layout()->addWidget(m_page);
        paintHeader();
    }
    // The property has to be set before the paintHeader call below, which reads it to draw the
    // icon.
    m_addressIcon->setProperty("vesk.symbol", url.isLocalFile() ? QStringLiteral("doc.richtext") : QStringLiteral("globe"));
    m_address->setText(addressText(url));
    m_address->parentWidget()->setToolTip(addressToolTip(url));
    // Only a local file has a place in the file manager.
    m_reveal->setVisible(url.isLocalFile());
    paintHeader();
    if (m_view)
        m_view->update(url, reloads);
    else {
        // The stage is the parent, so the view is destroyed along with the page.
        m_view = new ViewerWebView(m_profile, url, reloads, m_stage);
        m_host->setView(m_view);
    }
}

// Deletes the page and clears the pointers into it. They also serve as flags: a null m_header
// stops paintHeader, a null m_stage stops placeCapsule, and null buttons leave headerButtons
// empty. m_view is not reset here, so it has to read null by itself once its widget is gone, or
// the next showPage would update a deleted view.
void ViewerPane::dropPage()
{
    if (!m_page)
        return;
    // The view goes with the page; showing one again makes a new one.
    delete m_page;
    m_page = nullptr;
    m_header = nullptr;
    m_address = nullptr;
    m_addressIcon = nullptr;
    m_reload = m_reveal = m_browser = m_clear = nullptr;
    m_stage = nullptr;
    m_host = nullptr;
}

// Icons are drawn in fixed colours, so they have to be made again after each palette change as
// well as after a new URL. Does nothing without a page.
void ViewerPane::paintHeader()
{
    if (!m_header)
        return;
    const QColor secondary = SystemColors::secondaryLabel(palette());
    for (QToolButton *button : {m_reload, m_reveal, m_browser, m_clear})
        button->setIcon(Symbols::icon(button->property("vesk.symbol").toString(), secondary, 13));
    m_addressIcon->setPixmap(Symbols::pixmap(m_addressIcon->property("vesk.symbol").toString(), 11,
                                             SystemColors::accent(palette()), devicePixelRatioF()));
}

// Centres the capsule at the top of the stage and never makes it wider than the stage. A hint of
// 180 in a stage of 500 puts it at x 160; in a stage of 120 it is 120 wide at x 0. The height
// repeats the fixed 32 of a compact ViewerActivity.
void ViewerPane::placeCapsule()
{
    if (!m_activity || !m_stage || !m_activity->isCompact())
        return;
    m_activity->adjustSize();
    const QSize size = m_activity->sizeHint().boundedTo(m_stage->size());
    m_activity->setGeometry((m_stage->width() - size.width()) / 2, capsuleTop, size.width(), 32);
}

namespace {

// Moves the capsule between its place and just above the stage's top edge
// while its opacity goes between 0 and 1; started by the caller.
QParallelAnimationGroup *moveCapsule(ViewerActivity *capsule, bool in)
{
    // The capsule takes ownership of the effect and deletes the one it had before.
    auto *fade = new QGraphicsOpacityEffect(capsule);
    capsule->setGraphicsEffect(fade);
    const QPoint place = capsule->pos();
    // Minus its own height puts the capsule just out of view: at 32 high, y is -32 and the stage
    // clips it.
    const QPoint above(place.x(), -capsule->height());
    // A child of the capsule, so deleting the capsule in mid-motion ends the animations too.
    auto *group = new QParallelAnimationGroup(capsule);
    auto *slide = new QPropertyAnimation(capsule, "pos", group);
    slide->setDuration(ViewerPane::capsuleMotionMs);
    slide->setEasingCurve(in ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    slide->setStartValue(in ? above : place);
    slide->setEndValue(in ? place : above);
    auto *opacity = new QPropertyAnimation(fade, "opacity", group);
    opacity->setDuration(ViewerPane::capsuleMotionMs);
    opacity->setStartValue(in ? 0.0 : 1.0);
    opacity->setEndValue(in ? 1.0 : 0.0);
    group->addAnimation(slide);
    group->addAnimation(opacity);
    // The start values are applied at once, so an entering capsule is already out of view and
    // transparent before the caller starts the group.
    capsule->move(in ? above : place);
    fade->setOpacity(in ? 0.0 : 1.0);
    return group;
}

} // namespace

// Expects the capsule to have been placed already, since moveCapsule slides it to the position it
// has now.
void ViewerPane::enterCapsule()
{
    if (!m_activity)
        return;
    QPointer<ViewerActivity> capsule = m_activity;
    QParallelAnimationGroup *group = moveCapsule(capsule, true);
    // Without the effect once in: text drawn through it is softer.
    connect(group, &QAbstractAnimation::finished, capsule, [capsule] { capsule->setGraphicsEffect(nullptr); });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Slides the capsule out and deletes it afterwards. A full-pane activity or one that is not
// visible is deleted at once, as there is no motion to see.
void ViewerPane::dropCapsule()
{
    if (!m_activity)
        return;
    if (!m_activity->isCompact() || !m_activity->isVisible()) {
        delete m_activity;
        return;
    }
    // At most one capsule is on its way out; an earlier one still sliding is removed now. Handing
    // the widget to m_leaving and clearing m_activity lets an activity that starts during the
    // slide get a capsule of its own.
    delete m_leaving;
    m_leaving = m_activity;
    m_activity = nullptr;
    QPointer<ViewerActivity> capsule = m_leaving;
    QParallelAnimationGroup *group = moveCapsule(capsule, false);
    // Deleted later, because the group sending this signal is a child of the capsule and would be
    // destroyed while still emitting.
    connect(group, &QAbstractAnimation::finished, capsule, [capsule] { capsule->deleteLater(); });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Only watches: the result comes from the base class, so the stage still handles its own resize.
bool ViewerPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_stage && event->type() == QEvent::Resize)
        placeCapsule();
    return QWidget::eventFilter(watched, event);
}

void ViewerPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only the header is repainted here, since ViewerActivity recolours its own text.
    if (event->type() == QEvent::PaletteChange)
        paintHeader();
}

} // namespace vesk
