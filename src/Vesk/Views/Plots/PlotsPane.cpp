/*
 * Builds the plots pane and keeps it in step with the workspace's plot store: an empty state with
 * suggestions, or the selected plot with its controls and a strip of thumbnails. Buttons and menus
 * change the store's selection or call the session, and the store's signals lead back to refresh,
 * which reads the state anew. The room for plots goes the other way, from PlotArea or
 * reportEmptySize to the session. Copying an image and opening a window first go through drawNow
 * and carry on in its callback.
 */
#include "Views/Plots/PlotsPane.h"

#include "Agents/AgentHub.h"
#include "Agents/AgentProfile.h"
#include "GuardedContinuation.h"
#include "Views/Assistant/AssistantActions.h"
#include "App/Workspace.h"
#include "Panes/PlotSession.h"
#include "Preferences/Preferences.h"
#include "Support/FileDialogLook.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Controls/BusySpinner.h"
#include "Views/Plots/PlotArea.h"
#include "Views/Controls/Capsule.h"
#include "Views/Plots/PlotCard.h"
#include "Views/Plots/PlotExportAccessory.h"
#include "Views/Plots/PlotExportOptions.h"
#include "Views/Plots/PlotStripThumbnail.h"
#include "Views/Plots/PlotWindow.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHash>
#include <QScreen>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QScrollArea>
#include <QSet>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

namespace {

// Busy and WaitingForInput count as running too, so the code suggestions stay on offer while R
// works.
bool rRuns(RSession::Status::Kind kind)
{
    using Kind = RSession::Status::Kind;
    return kind == Kind::Debugging || kind == Kind::Idle || kind == Kind::Busy || kind == Kind::WaitingForInput;
}

} // namespace

PlotsPane::PlotsPane(Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_session(&workspace.plotSession())
{
    setObjectName(QStringLiteral("plotsPane"));
    setMinimumSize(0, 0);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_empty = new PaneEmptyState(QStringLiteral("chart.xyaxis.line"), QStringLiteral("No plots yet"),
                                 QStringLiteral("Charts you draw in the console, a script or with an agent appear here."),
                                 {}, this);
    m_stack->addWidget(m_empty);

    m_content = new QWidget(this);
    m_content->setMinimumSize(0, 0);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The area's callbacks hold a weak pointer of their own, so a call after the session has gone
    // does nothing.
    QPointer<PlotSession> session = m_session;
    m_area = new PlotArea(
        [session](QSizeF size) {
            if (session)
                session->plotAreaResized(size);
        },
        [session] {
            if (session)
                session->plotAreaHidden();
        },
        m_content);
    m_area->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_area, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The menu opens only over the picture itself. A spinner, a problem note or the space
        // around the plot gives none.
        const PlotCard *shown = card();
        if (!shown || !shown->imageRect().contains(at))
            return;
        QMenu *menu = plotMenu(shown->page(), this);
        // popup() returns at once, so the menu has to free itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_area->mapToGlobal(at));
    });
    column->addWidget(m_area, 1);

    auto *controls = new QWidget(m_content);
    auto *row = new QHBoxLayout(controls);
    // One row centred as a whole, clear of the pane's edges.
    row->setContentsMargins(14, 0, 14, 8);
    row->setSpacing(8);
    row->addStretch(1);
    auto *pager = new Capsule(controls);
    m_previous = controlButton(QStringLiteral("chevron.left"), QStringLiteral("Previous plot"));
    connect(m_previous, &QToolButton::clicked, this, [this] { m_workspace.plots().step(-1); });
    pager->add(m_previous);
    m_counter = new QLabel(pager);
    m_counter->setObjectName(QStringLiteral("plotCounter"));
    m_counter->setFont(SystemFonts::system(12));
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setMinimumWidth(52);
    pager->add(m_counter);
    m_next = controlButton(QStringLiteral("chevron.right"), QStringLiteral("Next plot"));
    connect(m_next, &QToolButton::clicked, this, [this] { m_workspace.plots().step(1); });
    pager->add(m_next);
    row->addWidget(pager);
    auto *actions = new Capsule(controls);
    m_export = controlButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export"));
    m_export->setPopupMode(QToolButton::InstantPopup);
    m_export->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // Filled anew each time it opens, because the entries depend on which page is selected then
    // and whether it is zoomed. With no selection it stays empty.
    auto *exportMenu = new QMenu(m_export);
    connect(exportMenu, &QMenu::aboutToShow, this, [this, exportMenu] {
        exportMenu->clear();
        if (const std::optional<qint64> page = m_workspace.plots().selectedPage())
            fillPlotMenu(exportMenu, *page);
    });
    m_export->setMenu(exportMenu);
    actions->add(m_export);
    m_open = controlButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Open in a window"));
    connect(m_open, &QToolButton::clicked, this, [this] {
        if (const PlotStore::Page *selected = m_workspace.plots().selected())
            openInWindow(selected->id);
    });
    actions->add(m_open);
    m_remove = controlButton(QStringLiteral("trash"), QStringLiteral("Remove this plot"));
    // The page is read at the click, not when the button is made, so the button acts on the
    // selection of that moment.
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (const std::optional<qint64> page = m_workspace.plots().selectedPage())
            m_workspace.plotSession().removePlot(*page);
    });
    actions->add(m_remove);
    row->addWidget(actions);
    m_improve = new QToolButton(controls);
    m_improve->setObjectName(QStringLiteral("improvePlot"));
    m_improve->setText(QStringLiteral("Improve"));
    m_improve->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_improve->setIconSize(QSize(13, 13));
    m_improve->setFont(SystemFonts::system(12));
    m_improve->setToolTip(QStringLiteral("Ask the Plot Designer to improve this plot"));
    m_improve->setFocusPolicy(Qt::NoFocus);
    connect(m_improve, &QToolButton::clicked, this, [this] {
        if (const std::optional<qint64> page = m_workspace.plots().selectedPage())
            m_workspace.agents().improvePlot(int(*page));
    });
    row->addWidget(m_improve);
    row->addStretch(1);
    column->addWidget(controls);

    m_strip = new QScrollArea(m_content);
    m_strip->setObjectName(QStringLiteral("plotStrip"));
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setFixedHeight(stripHeight);
    m_strip->setWidgetResizable(true);
    m_strip->viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget(m_strip);
    strip->setAutoFillBackground(false);
    m_stripRow = new QHBoxLayout(strip);
    m_stripRow->setContentsMargins(14, 2, 14, 12);
    m_stripRow->setSpacing(8);
    // Two stretches centre the tiles between them. refreshStrip inserts tile i at i + 1 and relies
    // on the first stretch staying at position 0.
    m_stripRow->addStretch(1);
    m_stripRow->addStretch(1);
    m_strip->setWidget(strip);
    column->addWidget(m_strip);
    m_stack->addWidget(m_content);

    PlotStore &plots = workspace.plots();
    connect(&plots, &PlotStore::pagesChanged, this, &PlotsPane::refresh);
    connect(&plots, &PlotStore::selectedPageChanged, this, &PlotsPane::refresh);
    // Connected after refresh, and slots run in the order of connection, so the tile of a newly
    // selected page exists before the strip scrolls to it.
    connect(&plots, &PlotStore::selectedPageChanged, this, &PlotsPane::selectionChanged);
    connect(&workspace.session(), &RSession::statusChanged, this, &PlotsPane::refreshSuggestions);
    connect(&workspace.environment(), &EnvironmentListing::environmentChanged, this, &PlotsPane::refreshSuggestions);
    // The first state is drawn by hand, as no signal has come yet. These calls use the widgets
    // made above without checking them, so they have to stay last.
    paintIcons();
    refreshSuggestions();
    refresh();
}

// Makes a button without an icon. paintIcons adds it later, since its colour depends on the
// palette.
QToolButton *PlotsPane::controlButton(const QString &symbol, const QString &help)
{
    auto *button = new QToolButton(this);
    button->setObjectName(symbol);
    button->setAutoRaise(true);
    button->setFixedSize(22, 22);
    button->setIconSize(QSize(13, 13));
    button->setToolTip(help);
    button->setAccessibleName(help);
    // A click on a control leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void PlotsPane::paintIcons()
{
    // The icons are made in a given colour and do not follow the palette by themselves, so
    // changeEvent calls this again when the palette changes. A new button needs its line here too.
    const QColor ink = SystemColors::label(palette());
    m_previous->setIcon(Symbols::icon(QStringLiteral("chevron.left"), ink, 13));
    m_next->setIcon(Symbols::icon(QStringLiteral("chevron.right"), ink, 13));
    m_remove->setIcon(Symbols::icon(QStringLiteral("trash"), ink, 13));
    m_export->setIcon(Symbols::icon(QStringLiteral("square.and.arrow.up"), ink, 13));
    m_open->setIcon(Symbols::icon(QStringLiteral("arrow.up.left.and.arrow.down.right"), ink, 13));
    m_improve->setIcon(Symbols::icon(QStringLiteral("paintbrush.pointed"), ink, 13));
    WidgetInk::setTextColor(m_counter, ink);
}

void PlotsPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The pointer checks here and below are for a change that arrives before the constructor has
    // made these widgets.
    if (event->type() == QEvent::PaletteChange && m_remove)
        paintIcons();
    // A new palette or style lays the strip out anew.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && m_strip)
        revealSelectedLater();
}

void PlotsPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The strip may have been laid out while the pane was away.
    revealSelectedLater();
}

void PlotsPane::revealSelectedLater()
{
    // A zero timer waits until control is back in the event loop, so the work of the current event
    // is done before the strip scrolls.
    QTimer::singleShot(0, this, guarded(this, [this] { revealSelected(); }));
}

// The area shows one content widget at a time, and its type tells the state. This and the next two
// methods give null when the content is of another kind, and refresh uses that to choose between
// keeping the widget and making a new one.
PlotCard *PlotsPane::card() const
{
    return qobject_cast<PlotCard *>(m_area->content());
}

BusySpinner *PlotsPane::spinner() const
{
    return qobject_cast<BusySpinner *>(m_area->content());
}

QLabel *PlotsPane::problemNote() const
{
    return qobject_cast<QLabel *>(m_area->content());
}

PlotsPane::~PlotsPane()
{
    // Gone from the screen without a hide of its own.
    if (m_session)
        m_session->plotAreaHidden();
}

// Counts from 1 for the reader: index 2 of 5 pages reads "3 of 5". Without an index the text
// starts at 1.
QString PlotsPane::counterText(std::optional<qsizetype> index, qsizetype count)
{
    return QString::number(index.value_or(0) + 1) + QStringLiteral(" of ") + QString::number(count);
}

QList<PaneEmptyState::Suggestion> PlotsPane::suggestions() const
{
    QList<PaneEmptyState::Suggestion> list;
    // The actions outlast this call, so they hold the workspace weakly and do nothing once it has
    // gone.
    QPointer<Workspace> guarded = &m_workspace;
    // The first data frame only, whether or not R runs.
    for (const REnvObject &object : m_workspace.environment().objects()) {
        if (object.kind != REnvObject::Kind::Data)
            continue;
        const QString message = QStringLiteral("Pick the most useful chart for the data frame `") + object.name
            + QStringLiteral("` and draw it.");
        list.append({QStringLiteral("Chart \u201c") + object.name + QStringLiteral("\u201d with the Plot Designer"),
                     QStringLiteral("paintbrush.pointed"), false, [guarded, message] {
                         if (guarded)
                             AssistantActions::ask(*guarded, AgentProfile::plotDesigner(), message);
                     }});
        break;
    }
    // The list can thus be empty, with neither a data frame nor a running R, and holds at most
    // four entries.
    if (!rRuns(m_workspace.session().status().kind()))
        return list;
    // The title shown, then the code that runs. They differ only for the boxplot, whose title
    // leaves out "data =".
    const std::pair<const char *, const char *> codes[] = {
        {"plot(cars)", "plot(cars)"},
        {"hist(rnorm(1000))", "hist(rnorm(1000))"},
        {"boxplot(len ~ supp, ToothGrowth)", "boxplot(len ~ supp, data = ToothGrowth)"},
    };
    for (const auto &[title, code] : codes) {
        const QString text = QString::fromUtf8(code);
        list.append({QString::fromUtf8(title), QStringLiteral("play.fill"), true, [guarded, text] {
                         if (guarded)
                             guarded->run(text, ExecOrigin::console(), std::nullopt, 1);
                     }});
    }
    return list;
}

void PlotsPane::refreshSuggestions()
{
    const QList<PaneEmptyState::Suggestion> now = suggestions();
    // Rebuilt only when the offer changes, so a click's button outlives
    // the status change that its run causes.
    QStringList titles;
    for (const PaneEmptyState::Suggestion &s : now)
        titles.append(s.title);
    QStringList shown;
    for (const PaneEmptyState::Suggestion &s : m_empty->suggestions())
        shown.append(s.title);
    // Comparing titles is enough: the data frame's name is part of its title, and each code title
    // stands for one fixed piece of code. A suggestion whose action changes under the same title
    // would not be picked up here.
    if (titles != shown)
        m_empty->setSuggestions(now);
}

void PlotsPane::copyImage(qint64 page)
{
    // A page a loop passed over has no picture until R draws it.
    m_workspace.plotSession().drawNow(page, this, guarded(this, [this, page](bool drawn) {
        // The image is fetched only in the callback, once the drawing is done. Without one the
        // clipboard keeps what it had.
        const QImage image = drawn ? m_workspace.plots().image(page) : QImage();
        if (!image.isNull())
            QGuiApplication::clipboard()->setImage(image);
    }));
}

// Gives a new menu on each call, which the caller has to dispose of; the area's context menu does
// so by deleting itself on close. The export button keeps one menu instead and calls fillPlotMenu
// directly.
QMenu *PlotsPane::plotMenu(qint64 page, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("plotMenu"));
    fillPlotMenu(menu, page);
    return menu;
}

void PlotsPane::fillPlotMenu(QMenu *menu, qint64 page)
{
    // The page is looked up only to decide on Reset Zoom, and an unknown id still gets the other
    // entries. The actions carry the id and not this pointer, since the store may change before
    // one is chosen.
    const PlotStore::Page *found = m_workspace.plots().page(page);
    if (found && found->zoom) {
        menu->addAction(QStringLiteral("Reset Zoom"), this,
                        guarded(this, [this, page] { m_workspace.plotSession().zoomPlot(page, std::nullopt); }));
        menu->addSeparator();
    }
    menu->addAction(QStringLiteral("Open in Window"), this, guarded(this, [this, page] { openInWindow(page); }));
    menu->addAction(QStringLiteral("Copy Image"), this, guarded(this, [this, page] { copyImage(page); }));
    // The second string is passed to exportPlot, where it serves both as the format and as the
    // suffix of the proposed file name.
    const std::pair<const char *, const char *> formats[] = {
        {"Save as PNG\u2026", "png"}, {"Save as PDF\u2026", "pdf"}, {"Save as SVG\u2026", "svg"}};
    for (const auto &[title, format] : formats) {
        const QString text = QString::fromLatin1(format);
        menu->addAction(QString::fromUtf8(title), this, guarded(this, [this, page, text] { exportPlot(page, text); }));
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Improve with Plot Designer"), this,
                    guarded(this, [this, page] { m_workspace.agents().improvePlot(int(page)); }));
    menu->addAction(QStringLiteral("Explain This Plot"), this,
                    guarded(this, [this, page] { m_workspace.agents().explainPlot(int(page)); }));
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove Plot"), this,
                    guarded(this, [this, page] { m_workspace.plotSession().removePlot(page); }));
    menu->addAction(QStringLiteral("Clear All Plots"), this,
                    guarded(this, [this] { m_workspace.plotSession().clearPlots(); }));
}

// Shows the save dialog and returns at once. The answer comes through chosen when the dialog
// finishes: the path, or nothing after a cancel. If context has been destroyed by then, chosen is
// not called at all. exportPlot uses this unless m_exportPanel holds another runner.
void PlotsPane::runExportPanel(const ExportPanel &panel, QObject *context,
                               std::function<void(const std::optional<QString> &)> chosen)
{
    auto *dialog = new QFileDialog(nullptr, QString(), panel.folder);
    // A native dialog takes no extra rows.
    FileDialogLook::apply(*dialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    // For "png" this reads "PNG file (*.png)".
    dialog->setNameFilter(panel.format.toUpper() + QStringLiteral(" file (*.") + panel.format + u')');
    // Added when the user types a name without a suffix.
    dialog->setDefaultSuffix(panel.format);
    dialog->selectFile(panel.name);
    // Qt's own dialog lays its parts out in a grid, and the accessory takes a new row below the
    // last, across all columns. Should the layout be something else, the dialog opens without the
    // accessory and the options keep their starting values.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout()))
        grid->addWidget(new PlotExportAccessory(*panel.options, panel.format, dialog), grid->rowCount(), 0, 1,
                        grid->columnCount());
    const QPointer<QObject> guard(context);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, guard, chosen = std::move(chosen)](int result) {
        if (!guard)
            return;
        const QStringList files = dialog->selectedFiles();
        chosen(result == QDialog::Accepted && !files.isEmpty() ? std::optional(files.first()) : std::nullopt);
    });
    dialog->open();
}

// Asks for a path and options, then hands the export to the session. The options object is shared
// by the panel and the callback, so it has to live until the panel answers. As the pane's child it
// goes with the pane if that closes first, and otherwise both branches of the callback release it.
void PlotsPane::exportPlot(qint64 page, const QString &format)
{
    auto *options = new PlotExportOptions(m_workspace.plotSession().lastPlotSize(), m_workspace.preferences(), this);
    const ExportPanel panel{QStringLiteral("plot-") + QString::number(page) + u'.' + format,
                            m_workspace.environment().workingDirectory(), format, options};
    const ExportPanelRunner run = m_exportPanel ? m_exportPanel : ExportPanelRunner(&PlotsPane::runExportPanel);
    run(panel, this, guarded(this, [this, page, format, options](const std::optional<QString> &path) {
        if (!path) {
            options->deleteLater();
            return;
        }
        // Kept for the next export even when R then fails.
        m_workspace.preferences().set(QStringLiteral("plotExportDPI"), qint64(options->dpi()));
        const QSizeF points = options->points();
        // A PDF point is 1/72 inch, so 144 dpi gives a scale of 2 and 72 dpi a scale of 1. Size
        // and scale are read before the options are released.
        const double scale = double(options->dpi()) / 72;
        options->deleteLater();
        // A failure is told wherever the user is by then.
        m_workspace.plotSession().exportPlot(page, *path, format, points, scale);
    }));
}

// Waits for the page to be drawn, as showWindow needs its picture. A page that could not be drawn
// opens no window.
void PlotsPane::openInWindow(qint64 id)
{
    m_workspace.plotSession().drawNow(id, this, guarded(this, [this, id](bool drawn) {
        if (drawn)
            showWindow(id);
    }));
}

void PlotsPane::showWindow(qint64 id)
{
    const QImage image = m_workspace.plots().image(id);
    if (image.isNull())
        return;
    // Without a parent the window stands apart from the pane and stays open when the pane goes. No
    // pointer to it is kept, as it deletes itself on closing.
    auto *window = new PlotWindow(&m_workspace.plotSession(), id, image);
    // The centre of the free screen area less half the window: on a free area of 1440 by 900 from
    // the origin, a window of 900 by 680 goes to 270, 110.
    if (const QScreen *screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
}

// Redraws the pane from the store after a change of pages or selection. The selected page is shown
// as a card when it has an image, as a note when it has only a problem, and as a spinner while it
// has neither. A widget of the right kind is kept and updated, so frequent changes do not rebuild
// it.
void PlotsPane::refresh()
{
    const PlotStore &plots = m_workspace.plots();
    const bool empty = plots.pages().isEmpty();
    m_stack->setCurrentWidget(empty ? static_cast<QWidget *>(m_empty) : m_content);
    if (empty) {
        // Takes the last plot's card away along with its callbacks, which are bound to a page that
        // is no longer there.
        m_area->setContent(nullptr);
        refreshStrip();
        reportEmptySize();
        return;
    }
    const PlotStore::Page *selected = plots.selected();
    const QImage image = selected ? plots.image(selected->id) : QImage();
    // The image is tested first, so a page that has both an image and a problem still shows the
    // image.
    if (!image.isNull()) {
        PlotCard *shown = card();
        // A new page number gets a new card.
        if (!shown || shown->page() != selected->id) {
            shown = new PlotCard(selected->id);
            // The callbacks run long after this call, so they take a copy of the id and not the
            // page pointer.
            const qint64 id = selected->id;
            shown->setOnZoom(guarded(this, [this, id](const std::optional<PlotZoom> &zoom) {
                m_workspace.plotSession().zoomPlot(id, zoom);
            }));
            shown->setOnOpen(guarded(this, [this, id] { openInWindow(id); }));
            m_area->setContent(shown);
        }
        shown->setImage(image, selected->file);
        shown->setPlotGeometry(selected->geometry);
        shown->setZoomed(selected->zoom.has_value());
    } else if (selected && selected->problem) {
        // R could not draw it: said in its place, not spun over.
        QLabel *said = problemNote();
        if (!said) {
            said = new QLabel;
            said->setObjectName(QStringLiteral("plotProblem"));
            said->setAlignment(Qt::AlignCenter);
            said->setWordWrap(true);
            // R's message may hold characters such as < or &, which plain text shows as they are
            // instead of reading them as markup.
            said->setTextFormat(Qt::PlainText);
            said->setFont(SystemFonts::system(12));
            said->setContentsMargins(24, 0, 24, 0);
            m_area->setContent(said);
        }
        // Set on each refresh, since the kept label may have been made for another page or another
        // palette.
        said->setText(QStringLiteral("Plot %1 could not be drawn.\n\n").arg(selected->id) + *selected->problem);
        WidgetInk::setTextColor(said, SystemColors::secondaryLabel(palette()));
    } else if (!spinner()) {
        // Reached only when no spinner is showing, so repeated refreshes let the present one go on
        // turning.
        m_area->setContent(new BusySpinner(16));
    }
    const std::optional<qsizetype> index = plots.selectedIndex();
    const qsizetype count = plots.pages().size();
    m_counter->setText(counterText(index, count));
    // Without an index both buttons are off. Of three pages, index 0 allows only next, index 1
    // both and index 2 only previous; a single page allows neither.
    m_previous->setEnabled(index && *index > 0);
    m_next->setEnabled(index && *index < count - 1);
    m_remove->setEnabled(plots.selectedPage().has_value());
    refreshStrip();
}

// Brings the tiles in line with the store's pages, so that afterwards tile i stands for page i.
// refresh calls it for an empty store too, and then the remaining tiles are removed and the strip
// is hidden.
void PlotsPane::refreshStrip()
{
    const PlotStore &plots = m_workspace.plots();
    const QList<PlotStore::Page> &pages = plots.pages();
    m_strip->setVisible(pages.size() >= 2);
    // Same number and same ids in the same order: then no tile is made or deleted, only repainted.
    bool same = m_thumbnails.size() == pages.size();
    for (qsizetype i = 0; same && i < pages.size(); ++i)
        same = m_thumbnails[i]->page() == pages[i].id;
    if (!same) {
        // Tiles keep R's order of the pages, as the store does: the tiles of
        // pages that went go, and a new page's tile goes in at its place,
        // the others staying put. A loop of plots adds one tile a page,
        // never the whole row again.
        QSet<qint64> ids;
        for (const PlotStore::Page &page : pages)
            ids.insert(page.id);
        // Goes backwards, so that taking a tile out does not shift those still to be checked.
        for (qsizetype i = m_thumbnails.size() - 1; i >= 0; --i) {
            if (ids.contains(m_thumbnails[i]->page()))
                continue;
            m_stripRow->removeWidget(m_thumbnails[i]);
            delete m_thumbnails.takeAt(i);
        }
        // The tiles left are in page order, so a mismatch at i means that page i has no tile yet.
        // With tiles 1 and 3 and pages 1, 2 and 3, step 1 finds 3 and puts 2 before it, and step 2
        // then matches 3.
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const qint64 id = pages[i].id;
            if (i < m_thumbnails.size() && m_thumbnails[i]->page() == id)
                continue;
            auto *thumbnail = new PlotStripThumbnail(plots, id, m_strip->widget());
            thumbnail->setThumbnailWanted([session = m_session](qint64 page) {
                if (session)
                    session->thumbnailWanted(page);
            });
            // The click only changes the store. The frame on the tile follows through
            // selectedPageChanged and refresh.
            connect(thumbnail, &QAbstractButton::clicked, this, [this, id] { m_workspace.plots().setSelectedPage(id); });
            // After the stretch that centres the row; shown now, so the
            // row's layout places it before the strip scrolls to it.
            m_stripRow->insertWidget(int(i) + 1, thumbnail);
            thumbnail->show();
            m_thumbnails.insert(i, thumbnail);
        }
    }
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // Painted from the store, and only while in view.
        m_thumbnails[i]->update();
        m_thumbnails[i]->setSelected(plots.selectedPage() == pages[i].id);
    }
    // Only when tiles came or went. After a mere repaint the strip stays where the user scrolled
    // it.
    if (!same)
        revealSelected();
}

void PlotsPane::selectionChanged()
{
    revealSelected();
}

// Scrolls the strip until the selected page's tile is in view. Changes of selection, tiles, size,
// palette and visibility all lead here, so it has to be harmless to call at any time and returns
// when there is nothing to reveal.
void PlotsPane::revealSelected()
{
    const std::optional<qint64> page = m_workspace.plots().selectedPage();
    // Hidden, the strip has no room to place its row in: it is revealed
    // when it shows.
    if (!page || m_thumbnails.isEmpty() || !m_strip->isVisible())
        return;
    // New thumbnails have no place until the row is laid out, and a strip
    // just shown has no scroll range yet: both are settled here first.
    QWidget *row = m_strip->widget();
    row->layout()->activate();
    // At least as wide as the viewport, so the stretches can centre a short row; a longer row
    // keeps its full width, which gives the strip its range to scroll.
    const int width = std::max(row->sizeHint().width(), m_strip->viewport()->width());
    row->resize(width, m_strip->viewport()->height());
    for (PlotStripThumbnail *thumbnail : std::as_const(m_thumbnails)) {
        // The margin of 14 equals the row's side margin, so a tile at either end is not left tight
        // against the edge.
        if (thumbnail->page() == *page)
            m_strip->ensureWidgetVisible(thumbnail, 14, 0);
    }
}

// Tells the session how much room a first plot would have, as the plot area is not on display
// while there are no pages. A pane of 428 by 352 reports 400 by 300. With pages in the store it
// does nothing, and PlotArea's own callback gives the size.
void PlotsPane::reportEmptySize()
{
    if (m_workspace.plots().pages().isEmpty() && width() > 0 && height() > 0)
        m_workspace.plotSession().plotAreaResized(QSizeF(width() - 28, height() - 52));
}

void PlotsPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    reportEmptySize();
    // A narrower strip may have pushed the selected tile out of view.
    revealSelected();
}

} // namespace vesk
