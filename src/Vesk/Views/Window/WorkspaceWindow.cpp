/*
 * Builds a workspace window and ties the workspace's life to window events. The constructor makes
 * the workspace first, then the toolbar and a splitter whose views refer to it; the destructor
 * takes them down in the opposite order. The first show event schedules firstStart(), and URLs
 * that arrive earlier wait in m_pendingURLs until it has run. Closing goes through the workspace's
 * consent, and disappear() reports the end once, from the close or the destructor. Resizes and
 * view-state changes meet in updateColumns(), which sets the side columns' visibility and width
 * limits.
 */
#include "Views/Window/WorkspaceWindow.h"

#include "Keys/KeyBindings.h"
#include "App/WindowLifecycle.h"
#include "PathText.h"
#include "Views/Inspector/InspectorButton.h"
#include "Views/Inspector/InspectorView.h"
#include "Views/Navigator/AssistantButton.h"
#include "Views/Navigator/NavigatorView.h"
#include "Views/Palette/CommandPalette.h"
#include "Views/Plots/PlotCard.h"
#include "Views/Window/EditedStateTracker.h"
#include "Views/Window/MainArea.h"
#include "Views/WindowColumns.h"
#include "Views/Window/WorkspaceToolbar.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QTimer>

namespace vesk {

WorkspaceWindow::WorkspaceWindow(Preferences &preferences, Workspace::Services services, WindowLifecycle &lifecycle,
                                 QWidget *parent)
    : QMainWindow(parent), m_lifecycle(lifecycle),
      m_workspace(std::make_unique<Workspace>(preferences, std::move(services)))
{
    m_workspace->setWindow(this);
    m_lifecycle.workspaceMade(*m_workspace);
    setMinimumSize(minimumWindowSize);
    if (const QScreen *screen = this->screen())
        resize(openingSize(screen->availableGeometry()));
    else
        resize(defaultSize);
    setAcceptDrops(true);

    m_toolbar = new WorkspaceToolbar(*m_workspace, this);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    m_columns = new QSplitter(Qt::Horizontal, this);
    m_columns->setChildrenCollapsible(false);
    m_columns->setHandleWidth(1);
    m_main = new MainArea(*m_workspace, m_columns);
    m_columns->addWidget(m_main);
    // The splitter stores this factor in the widget's size policy, so it stays with the main area
    // when the navigator takes index 0.
    m_columns->setStretchFactor(0, 1);
    setCentralWidget(m_columns);
    m_toolbar->addTrailing(new InspectorButton(*m_workspace, m_toolbar));
    m_toolbar->addLeading(new AssistantButton(*m_workspace, m_toolbar));
    setNavigator(new NavigatorView(*m_workspace, m_columns));
    setInspector(new InspectorView(*m_workspace));

    m_edited = new EditedStateTracker(m_workspace->documents(), *this);
    connect(m_workspace.get(), &Workspace::projectURLChanged, this, &WorkspaceWindow::updateTitle);
    connect(&m_workspace->viewState(), &WorkspaceViewState::showInspectorChanged, this, &WorkspaceWindow::updateColumns);
    connect(&m_workspace->viewState(), &WorkspaceViewState::showSidebarChanged, this, &WorkspaceWindow::updateColumns);
    updateTitle();

    // Over everything while the workspace asks for it.
    CommandPalette::follow(*m_workspace, this);
    if (m_workspace->hooks().installMenuBar) {
        // The View menu's item owns the key; a second action on it would
        // make the key ambiguous and neither would fire.
        m_workspace->hooks().installMenuBar(*this, *m_workspace);
        return;
    }
    // Reached only when no menu bar was installed. This action toggles the palette, while the
    // toolbar's button only opens it.
    auto *togglePalette = new QAction(QStringLiteral("Command Palette"), this);
    togglePalette->setObjectName(QStringLiteral("commandPalette"));
    togglePalette->setShortcuts(KeyBindings::sequences(KeyCommand::commandPalette));
    togglePalette->setShortcutContext(KeyBindings::context(KeyBinding::Scope::window));
    connect(togglePalette, &QAction::triggered, this,
            [this] { m_workspace->viewState().setShowPalette(!m_workspace->viewState().showPalette()); });
    // A shortcut works only once its action belongs to a widget.
    addAction(togglePalette);
}

// Members are destroyed before QObject deletes the child widgets, so without the explicit deletes
// the views would outlive m_workspace and their references to it would dangle.
WorkspaceWindow::~WorkspaceWindow()
{
    disappear();
    // The views go before the workspace they show.
    delete m_edited;
    delete m_toolbar;
    // The splitter takes the main area and both side columns with it.
    delete takeCentralWidget();
    delete menuWidget();
}

// On 1366×768 the frame allowance leaves 1358×728, which is the result. On 1024×600 it leaves
// 1016×560, and the minimum raises that to 1040×620, larger than the screen.
QSize WorkspaceWindow::openingSize(const QRect &available)
{
    if (available.isEmpty())
        return defaultSize;
    return defaultSize.boundedTo(available.size() - frameAllowance).expandedTo(minimumWindowSize);
}

bool WorkspaceWindow::unsaved() const
{
    return m_edited->unsaved();
}

void WorkspaceWindow::updateTitle()
{
    const std::optional<QUrl> &project = m_workspace->projectURL();
    const QString name = project ? PathText::displayName(PathText::lastComponent(project->toLocalFile())) : QStringLiteral("Vesk");
    // Qt shows "[*]" as an asterisk while the window is marked modified and leaves it out
    // otherwise.
    setWindowTitle(name + QStringLiteral("[*]"));
}

void WorkspaceWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Shown again after being minimised is no new start: starting R again
    // would end the session and its objects.
    if (std::exchange(m_startScheduled, true))
        return;
    // Runs from the event loop, after this show event has been handled.
    QTimer::singleShot(0, this, &WorkspaceWindow::firstStart);
}

void WorkspaceWindow::firstStart()
{
    m_lifecycle.firstTask(*m_workspace);
    // After the first start, so the project it began with is no change.
    connect(m_workspace.get(), &Workspace::projectURLChanged, this,
            [this] { WindowLifecycle::projectChanged(*m_workspace); });
    // Set before the waiting URLs are opened, so a call to openURLs() in the meantime opens
    // directly and does not join a queue already taken.
    m_started = true;
    const QList<QList<QUrl>> pending = std::exchange(m_pendingURLs, {});
    for (const QList<QUrl> &urls : pending)
        WindowLifecycle::openURLs(*m_workspace, urls);
    emit started();
}

void WorkspaceWindow::openURL(const QUrl &url)
{
    openURLs({url});
}

void WorkspaceWindow::openURLs(const QList<QUrl> &urls)
{
    if (!m_started) {
        // Appended as one entry, not merged, so that files handed over together are also opened by
        // one call.
        m_pendingURLs.append(urls);
        return;
    }
    WindowLifecycle::openURLs(*m_workspace, urls);
}

void WorkspaceWindow::closeEvent(QCloseEvent *event)
{
    // A refused close leaves the window open and hands over to the workspace's close flow;
    // disappear() is not reached.
    if (!m_workspace->mayCloseWindow()) {
        event->ignore();
        m_workspace->requestCloseWindow();
        return;
    }
    event->accept();
    disappear();
}

// A closed window is later destroyed, so this can be called twice; the flag lets only the first
// call through.
void WorkspaceWindow::disappear()
{
    if (std::exchange(m_gone, true))
        return;
    WindowLifecycle::disappeared(*m_workspace);
}

void WorkspaceWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The same event comes when the window loses activation, hence the second test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        emit activated();
}

void WorkspaceWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The side columns' maximum widths depend on the window's width.
    updateColumns();
}

void WorkspaceWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // A plot dragged out and back: its image file is nothing to open.
    if (PlotCard::leftWindow(event->mimeData(), this)) {
        event->ignore();
        return;
    }
    const QList<QUrl> urls = event->mimeData()->urls();
    // all_of() is true for an empty list, so emptiness is tested first. One remote URL among local
    // files turns the whole drag away.
    if (!urls.isEmpty() && std::all_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); }))
        event->acceptProposedAction();
}

void WorkspaceWindow::dropEvent(QDropEvent *event)
{
    if (PlotCard::leftWindow(event->mimeData(), this)) {
        event->ignore();
        return;
    }
    QList<QUrl> local;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            local.append(url);
    }
    openURLs(local);
    event->acceptProposedAction();
}

// The old navigator is deleted before the new one is stored, so never pass the widget already in
// place. Null just removes the column.
void WorkspaceWindow::setNavigator(QWidget *navigator)
{
    delete m_navigator;
    m_navigator = navigator;
    if (navigator) {
        m_columns->insertWidget(0, navigator);
        // Factor 0 leaves extra width to the main area when the window grows.
        m_columns->setStretchFactor(0, 0);
    }
    updateColumns();
}

void WorkspaceWindow::setInspector(QWidget *inspector)
{
    delete m_inspector;
    m_inspector = inspector;
    if (inspector) {
        m_columns->addWidget(inspector);
        // The inspector's index is 1 or 2, depending on whether there is a navigator, so it is
        // looked up.
        m_columns->setStretchFactor(m_columns->indexOf(inspector), 0);
    }
    updateColumns();
}

double WorkspaceWindow::sidebarMaximum() const
{
    const bool inspectorShown = m_workspace->viewState().showInspector() && m_inspector;
    return WindowColumns::columnMax(WindowColumns::sidebarMin, WindowColumns::sidebarMax,
                                    inspectorShown ? m_inspector->width() : 0, width(), m_workspace->viewState().showInspector());
}

double WorkspaceWindow::inspectorMaximum() const
{
    // isVisible() stays false until the window itself is shown; until then the navigator counts as
    // zero wide.
    const bool sidebarShown = m_navigator && m_navigator->isVisible();
    return WindowColumns::columnMax(WindowColumns::inspectorMin, WindowColumns::inspectorMax,
                                    sidebarShown ? m_navigator->width() : 0, width(), m_workspace->viewState().showInspector());
}

// Visibility comes first because inspectorMaximum() asks whether the navigator is visible. The
// navigator's limits come before the inspector's, since a lower maximum can narrow the navigator
// at once and inspectorMaximum() reads its width.
void WorkspaceWindow::updateColumns()
{
    if (m_inspector)
        m_inspector->setVisible(m_workspace->viewState().showInspector());
    if (m_navigator)
        m_navigator->setVisible(m_workspace->viewState().showSidebar());
    if (m_navigator) {
        m_navigator->setMinimumWidth(int(WindowColumns::sidebarMin));
        m_navigator->setMaximumWidth(int(sidebarMaximum()));
    }
    if (m_inspector) {
        m_inspector->setMinimumWidth(int(WindowColumns::inspectorMin));
        m_inspector->setMaximumWidth(int(inspectorMaximum()));
    }
}

} // namespace vesk
