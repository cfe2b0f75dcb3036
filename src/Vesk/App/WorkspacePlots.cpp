// The workspace's plots: R's plot events into the store and the console,
// the size R draws at, redrawing pages, and removing them here and in R.
#include "App/Workspace.h"

#include "Panes/PlotStore.h"
#include "Panes/PlotTheme.h"
#include "Preferences/Preferences.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace vesk {

namespace {

// Halves away from zero, as std::round does.
double toMultipleOfEight(double value)
{
    return std::round(value / 8) * 8;
}

// Hears the application's palette change, which is where a new desktop
// theme shows.
class PaletteWatcher : public QObject {
public:
    PaletteWatcher(std::function<void()> changed, QObject *parent) : QObject(parent), m_changed(std::move(changed))
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
            m_changed();
        return false;
    }

private:
    std::function<void()> m_changed;
};

bool rRuns(RSession::Status::Kind kind)
{
    using Kind = RSession::Status::Kind;
    return kind == Kind::Idle || kind == Kind::Busy || kind == Kind::WaitingForInput || kind == Kind::Debugging;
}

} // namespace

void Workspace::setUpPlots()
{
    m_plots = std::make_unique<PlotStore>();
    m_plotResizeTimer.setSingleShot(true);
    m_plotResizeTimer.setInterval(plotResizeDelayMs);
    connect(&m_plotResizeTimer, &QTimer::timeout, this, &Workspace::plotSizeSettled);
    // Before the console width and the options that the ready handling sends.
    routeEvents(SessionEvent::Kind::Ready, m_plots.get(), [this](const SessionEvent &) { refreshPlotSize(); });
    routeEvents(SessionEvent::Kind::Plot, m_plots.get(), [this](const SessionEvent &event) {
        if (const SessionEvent::Plot *plot = event.get<SessionEvent::Plot>())
            plotReported(*plot);
    });
    connect(&m_preferences, &Preferences::changed, m_plots.get(), [this](const QString &key) {
        if (key == QLatin1String("modernPlots"))
            plotThemeChanged();
    });
    new PaletteWatcher([this] { plotThemeChanged(); }, m_plots.get());
}

void Workspace::plotThemeChanged()
{
    if (!rRuns(m_session.status().kind()))
        return;
    refreshPlotTheme();
    refreshROptions(false);
}

void Workspace::refreshPlotTheme()
{
    const PlotTheme::Colours colours = PlotTheme::desktop();
    const bool modern = PlotTheme::isModern(m_preferences);
    const QStringList key = PlotTheme::key(modern, colours);
    if (key == m_appliedPlotTheme)
        return;
    m_appliedPlotTheme = key;
    m_session.request(QStringLiteral("setTheme"),
                      {RArgument(modern), RArgument(key[1]), RArgument(key.mid(2))}, {}, this,
                      [](const Result<JSONValue> &) {});
}

void Workspace::zoomPlot(qint64 page, const std::optional<PlotZoom> &zoom)
{
    const PlotStore::Page *found = m_plots->page(page);
    if (!found || found->zoom == zoom)
        return;
    // The reset button shows at once; the drawing follows when R answers.
    m_plots->setZoom(zoom, page);
    renderPlot(page);
}

void Workspace::exportPlot(qint64 page, const QString &path, const QString &format, QSizeF points, double scale,
                           QObject *context, std::function<void(const Result<JSONValue> &)> done)
{
    const PlotStore::Page *found = m_plots->page(page);
    const std::optional<PlotZoom> zoom = found ? found->zoom : std::nullopt;
    const std::optional<PlotSpan> x = zoom ? std::optional<PlotSpan>(zoom->x) : std::nullopt;
    const std::optional<PlotSpan> y = zoom ? std::optional<PlotSpan>(zoom->y) : std::nullopt;
    m_session.request(QStringLiteral("exportPlot"),
                      {RArgument(page), RArgument(path), RArgument(format), RArgument(points.width()),
                       RArgument(points.height())},
                      {{QStringLiteral("xlim"), limits(x)},
                       {QStringLiteral("ylim"), limits(y)},
                       {QStringLiteral("scale"), RArgument(scale)}},
                      context, std::move(done));
}

double Workspace::screenScale()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 2;
}

void Workspace::plotReported(const SessionEvent::Plot &plot)
{
    const PlotStore::Page *page = m_plots->page(plot.page);
    // A zoomed page is drawn again at its zoom instead of R's own limits.
    if (page && page->zoom)
        renderPlot(plot.page);
    else
        m_plots->update(plot.page, plot.file, plot.isNew, plot.geometry);
    m_console.append(ConsoleModel::Item::Plot{plot.page});
    // The inspector's visibility is the user's.
    if (plot.isNew)
        m_viewState->setInspectorTab(InspectorTab::Plots);
}

void Workspace::plotAreaResized(QSizeF size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return;
    const QSizeF rounded(toMultipleOfEight(size.width()), toMultipleOfEight(size.height()));
    if (rounded.width() < 120 || rounded.height() < 120 || rounded == m_lastPlotSize)
        return;
    m_lastPlotSize = rounded;
    emit lastPlotSizeChanged();
    m_plotResizeTimer.start();
}

void Workspace::plotSizeSettled()
{
    // The session keeps the order: the size first, then the drawing.
    refreshPlotSize();
    if (const std::optional<qint64> page = m_plots->selectedPage())
        renderPlot(*page);
}

void Workspace::refreshPlotSize()
{
    m_session.request(QStringLiteral("setPlotSize"),
                      {RArgument(m_lastPlotSize.width()), RArgument(m_lastPlotSize.height()), RArgument(screenScale())},
                      {}, this, [](const Result<JSONValue> &) {});
}

void Workspace::renderPlot(qint64 page)
{
    const PlotStore::Page *found = m_plots->page(page);
    const std::optional<PlotZoom> zoom = found ? found->zoom : std::nullopt;
    const std::optional<PlotSpan> x = zoom ? std::optional<PlotSpan>(zoom->x) : std::nullopt;
    const std::optional<PlotSpan> y = zoom ? std::optional<PlotSpan>(zoom->y) : std::nullopt;
    QPointer<Workspace> self(this);
    m_session.request(
        QStringLiteral("renderPlot"),
        {RArgument(page), RArgument(m_lastPlotSize.width()), RArgument(m_lastPlotSize.height()), RArgument(screenScale())},
        {{QStringLiteral("xlim"), limits(x)}, {QStringLiteral("ylim"), limits(y)}}, this,
        [self, page, zoom](const Result<JSONValue> &reply) {
            if (!self || !reply.has_value())
                return;
            const std::optional<QString> file = (*reply)["file"].string();
            if (!file)
                return;
            // A zoom changed meanwhile sent a drawing of its own.
            const PlotStore::Page *current = self->m_plots->page(page);
            if (!current || current->zoom != zoom)
                return;
            self->m_plots->update(page, QUrl::fromLocalFile(*file), false, PlotGeometry::fromJson(reply->find(u"info")));
        });
}

void Workspace::removePlot(qint64 page)
{
    m_plots->remove(page);
    m_session.request(QStringLiteral("removePlot"), {RArgument(page)}, {}, this, [](const Result<JSONValue> &) {});
}

void Workspace::clearPlots()
{
    m_plots->reset();
    m_session.request(QStringLiteral("clearPlots"), {}, {}, this, [](const Result<JSONValue> &) {});
}

} // namespace vesk
