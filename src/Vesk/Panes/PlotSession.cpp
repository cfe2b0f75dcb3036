/*
 * Decides when R draws a plot page and at what size, and hands the resulting files to the page
 * store. Wishes for the pane, the plot windows and the thumbnails are only noted: schedule() arms
 * a timer, and pump() sends the next one once R is free of the user's code, the pane first, then
 * windows, then thumbnails. While m_drawing is set pump() sends nothing; drawingDone() clears it
 * and schedules again. renderPlot(), drawNow() and exportPlot() go to the session without this
 * queue. The zoom of each page's last picture is remembered, so that a changed zoom shows as a
 * stale picture.
 */
#include "Panes/PlotSession.h"

#include "GuardedContinuation.h"
#include "Panes/PlotTheme.h"
#include "Preferences/Preferences.h"
#include "R/RSessionError.h"
#include "AtomicFile.h"
#include "Logging.h"
#include "PathText.h"
#include "TemporaryLeftovers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Halves away from zero, as std::round does.
double toMultipleOfEight(double value)
{
    // 500 / 8 is 62.5, which rounds to 63 and gives 504, while 499 gives 496.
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
        // A filter on the application also sees events meant for other objects, so only the one
        // addressed to the application itself counts. Returning false below lets the event go on
        // to its receiver.
        if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
            m_changed();
        return false;
    }

private:
    std::function<void()> m_changed;
};

WorkspaceAlert exportFailed(const QString &why)
{
    return {QStringLiteral("The plot could not be exported."), why, {QStringLiteral("OK")}};
}

WorkspaceAlert windowDrawingAlert(const QString &why)
{
    return {QStringLiteral("The plot window could not be drawn at its size."),
            why + QStringLiteral("\n\nThe window keeps the picture it shows."), {QStringLiteral("OK")}};
}

} // namespace

PlotSession::PlotSession(RSession &session, PlotStore &store, Preferences &preferences, const RouteEvents &route,
                         QObject *parent)
    : QObject(parent), m_session(session), m_store(store), m_preferences(preferences)
{
    // The store starts from the same size as this class; later sizes reach it in
    // plotAreaResized().
    m_store.setDrawingSize(m_lastPlotSize);
    m_resizeTimer.setSingleShot(true);
    // Each new size starts the timer afresh, so R hears of a size only after the pane has kept it
    // for resizeDelayMs.
    m_resizeTimer.setInterval(resizeDelayMs);
    connect(&m_resizeTimer, &QTimer::timeout, this, &PlotSession::sizeSettled);
    // Coalesces the session's signals, and never sends from inside them.
    m_pumpTimer.setSingleShot(true);
    m_pumpTimer.setInterval(0);
    connect(&m_pumpTimer, &QTimer::timeout, this, &PlotSession::pump);
    // Before the console width and the options that the workspace sends
    // when R is ready.
    route(SessionEvent::Kind::Ready, this, [this](const SessionEvent &) { sessionReady(); });
    route(SessionEvent::Kind::Plot, this, [this](const SessionEvent &event) {
        if (const SessionEvent::Plot *plot = event.get<SessionEvent::Plot>())
            handlePlot(*plot);
    });
    connect(&m_store, &PlotStore::selectedPageChanged, this, &PlotSession::selectionChanged);
    // Each of these three can be what makes R free. Without them a wish noted while R was busy
    // would wait until something else called schedule().
    connect(&m_session, &RSession::statusChanged, this, &PlotSession::schedule);
    connect(&m_session, &RSession::isExecutingChanged, this, &PlotSession::schedule);
    connect(&m_session, &RSession::queuedExecutionsChanged, this, &PlotSession::schedule);
    connect(&m_preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == QLatin1String("modernPlots"))
            themeChanged();
    });
    // Owned through its parent, so it is deleted along with this object.
    new PaletteWatcher([this] { themeChanged(); }, this);
}

double PlotSession::screenScale()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 2;
}

// An axis without a zoom is sent as null instead of being left out, so xlim and ylim are named in
// each drawing request.
RArgument PlotSession::limits(const std::optional<PlotSpan> &span)
{
    if (!span)
        return RArgument::null();
    return RArgument(QList<double>{span->from, span->to});
}

void PlotSession::sessionReady()
{
    // An R that has just become ready has to be told the theme anew; with the old key in place
    // refreshPlotTheme() would see no change and send nothing.
    m_appliedPlotTheme.clear();
    refreshPlotSize();
    // After the ready event's own handling, and before the options.
    QTimer::singleShot(0, this, guarded(this, [this] { refreshPlotTheme(); }));
    schedule();
}

void PlotSession::themeChanged()
{
    // A change before R is ready needs no request, as sessionReady() sends the theme of that
    // moment.
    if (!RSession::Status::isReady(m_session.status().kind()))
        return;
    refreshPlotTheme();
}

void PlotSession::refreshPlotTheme()
{
    const PlotTheme::Colours colours = PlotTheme::desktop();
    const bool modern = PlotTheme::isModern(m_preferences);
    // The key serves both as the test for a change and as the source of the arguments: element 1
    // and the elements from 2 on are sent as they stand. Its layout must therefore stay in step
    // with the request below.
    const QStringList key = PlotTheme::key(modern, colours);
    if (key == m_appliedPlotTheme)
        return;
    // Noted when the request is sent, not when it is answered, so a request that fails is not
    // repeated until the key changes or R becomes ready again.
    m_appliedPlotTheme = key;
    m_session.request(QStringLiteral("setTheme"), {RArgument(modern), RArgument(key[1]), RArgument(key.mid(2))}, {},
                      this, [](const Result<JSONValue> &) {});
}

void PlotSession::handlePlot(const SessionEvent::Plot &plot)
{
    // R only recorded the page: its picture is drawn when it is on screen
    // and R is free of the user's code.
    qCDebug(logPlots) << "page" << plot.page << (plot.isNew ? "begun" : "drawn on");
    m_store.record(plot.page, plot.isNew);
    // Drawing more on the page that is already selected changes no selection, so the check for a
    // redraw has to be made here.
    if (m_store.selectedPage() == plot.page)
        selectionChanged();
    emit plotReported(plot.page, plot.isNew);
}

// Compares the page's zoom with the one its last picture was drawn with. m_drawnZoom has no entry
// for a page drawn whole or not drawn yet, so neither is stale while it has no zoom; a page
// without a picture is caught by hasImage() in the callers. A page drawn zoomed and then reset has
// an entry but no zoom, and so is stale.
bool PlotSession::isStale(qint64 page) const
{
    const PlotStore::Page *found = m_store.page(page);
    if (!found)
        return false;
    const auto drawn = m_drawnZoom.constFind(page);
    const std::optional<PlotZoom> drawnAt =
        drawn == m_drawnZoom.constEnd() ? std::nullopt : std::optional<PlotZoom>(*drawn);
    return found->zoom != drawnAt;
}

void PlotSession::plotAreaResized(QSizeF size)
{
    // A NaN would fail every comparison below and pass for a new size.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return;
    const bool wasShown = m_areaShown;
    m_areaShown = true;
    const QSizeF rounded(toMultipleOfEight(size.width()), toMultipleOfEight(size.height()));
    // A side below 120 keeps the last usable size. With 800 by 600 in use, a pane of 803 by 598
    // rounds to the same 800 by 600 and starts no timer.
    if (rounded.width() < 120 || rounded.height() < 120 || rounded == m_lastPlotSize) {
        // Back on screen at the same size: its page may have changed while
        // it was away.
        if (!wasShown && !m_resizeTimer.isActive())
            selectionChanged();
        return;
    }
    m_lastPlotSize = rounded;
    // The store and the listeners have the new size at once; R gets it in sizeSettled(), when the
    // timer runs out.
    m_store.setDrawingSize(rounded);
    emit lastPlotSizeChanged();
    m_resizeTimer.start();
}

void PlotSession::plotAreaHidden()
{
    m_areaShown = false;
    // The wish is dropped since the pane is out of sight. plotAreaResized() looks at the page
    // again when the area returns, or the resize timer does so.
    m_paneWanted = false;
}

void PlotSession::sizeSettled()
{
    // The session keeps the order: the size first, then the drawing.
    refreshPlotSize();
    wantPaneRedraw();
}

void PlotSession::refreshPlotSize()
{
    m_session.request(QStringLiteral("setPlotSize"),
                      {RArgument(m_lastPlotSize.width()), RArgument(m_lastPlotSize.height()), RArgument(screenScale())},
                      {}, this, [](const Result<JSONValue> &) {});
}

// While the resize timer runs nothing is asked for here, because sizeSettled() wants a redraw at
// the new size in any case.
void PlotSession::selectionChanged()
{
    // A page R has just drawn at this size needs no second drawing.
    if (m_areaShown && !m_resizeTimer.isActive() && needsRedraw(m_store.selected()))
        wantPaneRedraw();
}

bool PlotSession::needsRedraw(const PlotStore::Page *page, QSizeF plotSize)
{
    if (!page || !page->hasImage() || page->outdated)
        return true;
    const QSizeF drawn = page->imageSize();
    // Up to half a point counts as the same size: against 800, a picture 800.4 wide is kept and
    // one 800.6 wide is drawn again.
    return std::abs(drawn.width() - plotSize.width()) > 0.5 || std::abs(drawn.height() - plotSize.height()) > 0.5;
}

bool PlotSession::needsRedraw(const PlotStore::Page *page) const
{
    // A null page makes the first half true, so page->id is not read through a null pointer. The
    // order of the two halves matters.
    return needsRedraw(page, m_lastPlotSize) || isStale(page->id);
}

// Leaves the size out, unlike needsRedraw(): a picture made for another pane size still counts as
// current.
bool PlotSession::hasCurrentPicture(qint64 page) const
{
    const PlotStore::Page *found = m_store.page(page);
    return found && found->hasImage() && !found->outdated && !isStale(page);
}

// Goes past pump(), so it does not wait for R to be free. With a current picture `done` runs
// before this function returns; otherwise it runs when a drawing of the page ends, be it one
// already on its way or the one sent here.
void PlotSession::drawNow(qint64 page, QObject *context, std::function<void(bool drawn)> done)
{
    if (hasCurrentPicture(page)) {
        done(true);
        return;
    }
    // R is drawing it already (for the pane, say): that drawing will do.
    if (m_rendering.contains(page)) {
        waitForDrawing(page, context, std::move(done));
        return;
    }
    sendRender(page, context, std::move(done));
}

void PlotSession::waitForDrawing(qint64 page, QObject *context, std::function<void(bool drawn)> done)
{
    // The context may be gone by the time the drawing ends, and the guarded pointer shows that.
    // hasContext tells this case from a call that gave no context, whose callback runs regardless.
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    m_waiting[page].push_back([guard, hasContext, done = std::move(done)](bool drawn) {
        if (!hasContext || guard)
            done(drawn);
    });
}

void PlotSession::wantPaneRedraw()
{
    m_paneWanted = true;
    schedule();
}

void PlotSession::schedule()
{
    // When R last came free of the user's code: thumbnails wait a moment
    // after it, for the line the user types next.
    const bool free = rIsFree();
    // Only the step from busy to free starts the clock. Starting it on every call would push the
    // thumbnails back each time anything was scheduled.
    if (free && !m_wasFree)
        m_freeSince.start();
    m_wasFree = free;
    // One batch of thumbnails is out at a time. Its reply calls schedule() again, as drawingDone()
    // does for the other drawings, so a wish held back here is not lost.
    const bool thumbnails = !m_thumbnailsWanted.isEmpty() && m_thumbnailsDrawing.isEmpty();
    // Passing 0 also shortens a longer wait that pump() may have set for the thumbnails, so a pane
    // drawing does not sit through it.
    if ((m_paneWanted || !m_windowDrawings.empty() || thumbnails) && !m_drawing)
        m_pumpTimer.start(0);
}

void PlotSession::thumbnailWanted(qint64 page)
{
    const PlotStore::Page *found = m_store.page(page);
    if (!found || !found->needsThumbnail() || m_thumbnailsDrawing.contains(page)
        || m_thumbnailsInBackground.contains(page))
        return;
    // A repeated wish moves to the end, where sendThumbnails() starts, and the page stays in the
    // list only once.
    m_thumbnailsWanted.removeOne(page);
    m_thumbnailsWanted.append(page);
    schedule();
}

void PlotSession::sendThumbnails()
{
    QList<qint64> pages;
    // The latest wanted are in view now; earlier wishes may have scrolled
    // away, and ask again when they show.
    while (!m_thumbnailsWanted.isEmpty() && pages.size() < thumbnailsPerRequest) {
        const qint64 page = m_thumbnailsWanted.takeLast();
        const PlotStore::Page *found = m_store.page(page);
        // Checked again, because the page may have been removed or have got its thumbnail since it
        // was wanted.
        if (!found || !found->needsThumbnail() || m_thumbnailsInBackground.contains(page))
            continue;
        pages.append(page);
    }
    m_thumbnailsWanted.clear();
    if (pages.isEmpty())
        return;
    m_thumbnailsDrawing = pages;
    qCDebug(logPlots) << "drawing thumbnails of" << pages;
    requestThumbnails(pages, false, [this, pages](const Result<JSONValue> &reply) {
        m_thumbnailsDrawing.clear();
        QList<qint64> heavy;
        // Pages that R reports as heavy are gathered instead of being marked as failed. They go
        // out again as a background request, which does not hold back the next batch.
        takeThumbnails(pages, reply, &heavy);
        if (!heavy.isEmpty())
            sendHeavyThumbnails(heavy);
        schedule();
    });
}

void PlotSession::sendHeavyThumbnails(const QList<qint64> &pages)
{
    // Kept here until the reply, so that neither thumbnailWanted() nor sendThumbnails() asks for
    // these pages a second time.
    m_thumbnailsInBackground += pages;
    qCDebug(logPlots) << "drawing thumbnails of" << pages << "in another R";
    requestThumbnails(pages, true, [this, pages](const Result<JSONValue> &reply) {
        for (const qint64 page : pages)
            m_thumbnailsInBackground.removeOne(page);
        // With no list for heavy pages, one that is reported as heavy even now counts as failed
        // and is not sent round again.
        takeThumbnails(pages, reply, nullptr);
        schedule();
    });
}

void PlotSession::requestThumbnails(const QList<qint64> &pages, bool background,
                                    std::function<void(const Result<JSONValue> &)> done)
{
    const QSizeF size = PlotStore::thumbnailSize;
    QList<std::pair<QString, RArgument>> named;
    if (background)
        named.append({QStringLiteral("background"), RArgument(true)});
    m_session.request(QStringLiteral("renderThumbnails"),
                      {RArgument(pages), RArgument(size.width()), RArgument(size.height()), RArgument(screenScale())},
                      named, this, guarded(this, std::move(done)));
}

void PlotSession::takeThumbnails(const QList<qint64> &pages, const Result<JSONValue> &reply, QList<qint64> *heavy)
{
    // A request that failed whole (R stopped, Stop ended the forked R) says
    // nothing of the pages: they are asked for again when they show.
    if (!reply.has_value()) {
        qCDebug(logPlots) << "thumbnails of" << pages << "not drawn:" << reply.error().message;
        return;
    }
    const JSONValue::Array *drawn = (*reply)[u"thumbnails"].array();
    // A reply without the array is read as an empty one, so its pages get neither a thumbnail nor
    // a problem.
    for (const JSONValue &one : drawn ? *drawn : JSONValue::Array()) {
        const std::optional<qint64> page = one[u"page"].toInt();
        if (!page)
            continue;
        // A file decides first. An entry with no file counts as failed unless it is marked heavy
        // and the caller takes heavy pages; a missing reason is passed on as an empty one.
        if (const std::optional<QString> file = one[u"file"].string())
            m_store.setThumbnail(*page, QUrl::fromLocalFile(*file));
        else if (one[u"heavy"].boolean().value_or(false) && heavy)
            heavy->append(*page);
        else
            drawingFailed(*page, one[u"error"].string().value_or(QString()));
    }
}

void PlotSession::drawingFailed(qint64 page, const QString &why)
{
    // An R that has stopped or does not answer says nothing about the page itself, so no problem
    // is stored against it.
    if (why == RSessionError::notRunning().message() || why == RSessionError::noResponse().message())
        return;
    qCDebug(logPlots) << "page" << page << "could not be drawn:" << why;
    m_store.setProblem(page, why.isEmpty() ? QStringLiteral("R could not draw the plot.") : why);
}

bool PlotSession::rIsFree() const
{
    using Kind = RSession::Status::Kind;
    const Kind kind = m_session.status().kind();
    // Comes before the browser case, so queued code holds the drawings back at the debugging
    // prompt too.
    if (m_session.queuedExecutions() > 0)
        return false;
    // At R's browser prompt the paused code is not the user's to wait for.
    if (kind == Kind::Debugging)
        return true;
    return kind == Kind::Idle && !m_session.isExecuting();
}

void PlotSession::pump()
{
    if (m_drawing || !rIsFree())
        return;
    if (m_paneWanted) {
        // Cleared before anything is sent, so that a wish made during the drawing stands as a new
        // one. If the page turns out to need nothing, control falls through to the windows.
        m_paneWanted = false;
        // The page selected now: pages passed over meanwhile are not drawn.
        const PlotStore::Page *page = m_store.selected();
        if (page && m_areaShown && needsRedraw(page)) {
            sendRender(page->id);
            return;
        }
    }
    // Drawings whose window has gone are thrown away until a live one is found. That one is sent,
    // and the rest wait for drawingDone().
    while (!m_windowDrawings.empty()) {
        WindowDrawing drawing = std::move(m_windowDrawings.front());
        m_windowDrawings.pop_front();
        if (drawing.window) {
            sendWindowDrawing(std::move(drawing));
            return;
        }
    }
    if (m_thumbnailsDrawing.isEmpty() && !m_thumbnailsWanted.isEmpty()) {
        // A clock that was never started counts as quiet for long enough. Otherwise the timer is
        // set for just the time that is left, and the next pump() makes all its checks afresh,
        // since R may be busy again by then.
        const qint64 quiet = m_freeSince.isValid() ? m_freeSince.elapsed() : thumbnailQuietMs;
        if (quiet < thumbnailQuietMs) {
            m_pumpTimer.start(int(thumbnailQuietMs - quiet));
            return;
        }
        // Thumbnails do not set m_drawing, so a pane or window drawing can still be sent while
        // they are on their way.
        sendThumbnails();
    }
}

void PlotSession::drawingDone()
{
    // Has to fall first, since schedule() arms no timer while it is set.
    m_drawing = false;
    schedule();
}

// Sends at once, even when R is busy or the page already has a current picture.
void PlotSession::renderPlot(qint64 page)
{
    sendRender(page);
}

void PlotSession::sendRender(qint64 page, QObject *context, std::function<void(bool drawn)> done)
{
    const PlotStore::Page *found = m_store.page(page);
    // Kept for the reply, so that the picture is noted under the zoom it was drawn with. If the
    // zoom changes meanwhile, the two differ and isStale() reports the page.
    const std::optional<PlotZoom> zoom = found ? found->zoom : std::nullopt;
    const std::optional<PlotSpan> x = zoom ? std::optional<PlotSpan>(zoom->x) : std::nullopt;
    const std::optional<PlotSpan> y = zoom ? std::optional<PlotSpan>(zoom->y) : std::nullopt;
    // The caller hears of the drawing after the store has taken it.
    if (done)
        waitForDrawing(page, context, std::move(done));
    // A count and not a flag, because renderPlot() can send a second drawing of a page before the
    // first has been answered.
    ++m_rendering[page];
    m_drawing = true;
    qCDebug(logPlots) << "drawing page" << page << "at" << m_lastPlotSize << "points";
    const auto tell = guarded(this, [this, page](bool drawn) {
        if (--m_rendering[page] <= 0)
            m_rendering.remove(page);
        // Taken out of the map before the calls, so a callback can ask for the same page again
        // without touching the list being walked. The first drawing to end answers everyone
        // waiting for the page.
        const std::vector<std::function<void(bool)>> waiting = m_waiting.take(page);
        for (const std::function<void(bool)> &callback : waiting)
            callback(drawn);
    });
    m_session.request(
        QStringLiteral("renderPlot"),
        {RArgument(page), RArgument(m_lastPlotSize.width()), RArgument(m_lastPlotSize.height()), RArgument(screenScale())},
        {{QStringLiteral("xlim"), limits(x)}, {QStringLiteral("ylim"), limits(y)}}, this,
        guarded(this, [this, page, zoom, tell](const Result<JSONValue> &reply) {
            // Frees the queue before the reply is looked at, so that a failed drawing does not
            // hold up the ones behind it.
            drawingDone();
            const std::optional<QString> file = reply.has_value() ? (*reply)["file"].string() : std::nullopt;
            // A page removed while R was drawing it has no place to put the file; those waiting
            // hear false, and no problem is stored.
            if (!file || !m_store.page(page)) {
                qCDebug(logPlots) << "page" << page << "not drawn:"
                                  << (reply.has_value() ? QStringLiteral("no longer kept") : reply.error().message);
                if (!reply.has_value())
                    drawingFailed(page, reply.error().message);
                tell(false);
                return;
            }
            // Taken even when the zoom changed meanwhile, so the store never
            // names a file R has dropped; the new zoom's drawing follows.
            if (zoom)
                m_drawnZoom.insert(page, *zoom);
            else
                m_drawnZoom.remove(page);
            // Comes after m_drawnZoom is set, so that whoever reacts to the store's change does
            // not find the new picture stale.
            m_store.update(page, QUrl::fromLocalFile(*file), false, PlotGeometry::fromJson(reply->find(u"info")));
            // A file cut short is no picture: the store says so.
            tell(m_store.page(page) && m_store.page(page)->hasImage());
        }));
}

void PlotSession::zoomPlot(qint64 page, const std::optional<PlotZoom> &zoom)
{
    const PlotStore::Page *found = m_store.page(page);
    if (!found || found->zoom == zoom)
        return;
    // The reset button shows at once; the drawing follows when R answers.
    m_store.setZoom(zoom, page);
    // For a page that is not selected, setting the zoom is enough: it now differs from the drawn
    // one, and selectionChanged() finds the page stale once it is selected.
    if (m_store.selectedPage() == page && m_areaShown)
        wantPaneRedraw();
}

void PlotSession::exportPlot(qint64 page, const QString &path, const QString &format, QSizeF points, double scale,
                             QObject *context, std::function<void(const Result<JSONValue> &)> done)
{
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    // R draws into a private folder of ours; the user's file is then
    // replaced whole, or not at all, like every file Vesk saves. A run
    // killed meanwhile leaves the folder to the next start's sweep.
    auto folder = std::make_shared<QTemporaryDir>(
        QDir::temp().filePath(TemporaryLeftovers::name(QStringLiteral("rtmp"), QStringLiteral("XXXXXX"))));
    // Each way out of the export ends in this function, so a failure at any step is both shown as
    // a problem and passed to `done`. A context that has gone silences only `done`, not the alert.
    auto finish = guarded(this, [this, guard, hasContext, done = std::move(done)](const Result<JSONValue> &result) {
        // Not tied to any pane: the user may be anywhere now.
        if (!result.has_value()) {
            qCDebug(logPlots) << "export failed:" << result.error().message;
            emit problem(exportFailed(result.error().message));
        }
        if (done && (!hasContext || guard))
            done(result);
    });
    if (!folder->isValid()) {
        finish(Error{AtomicFile::couldNotSave(PathText::lastComponent(path), Error{AtomicFile::cause(EACCES)})});
        return;
    }
    const QString drawn = folder->filePath(QStringLiteral("plot.") + format);
    qCDebug(logPlots) << "exporting page" << page << "as" << format << "to" << path;
    // The completion holds `folder`, and a QTemporaryDir removes its directory when it is
    // destroyed, so R's file stays until its bytes have been read.
    requestExport(page, drawn, format, points, scale,
                  [folder, drawn, path, finish](const Result<JSONValue> &reply) {
                      if (!reply.has_value()) {
                          QString why = reply.error().message;
                          // R's message names the file in the private folder; the user should read
                          // the path they chose.
                          finish(Error{why.replace(drawn, path)});
                          return;
                      }
                      QFile file(drawn);
                      const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                      // An empty file counts as a failure too, and is caught before the user's own
                      // file is touched.
                      if (file.error() != QFileDevice::NoError || bytes.isEmpty()) {
                          finish(Error{QStringLiteral("Nothing was written to \u201C%1\u201D.").arg(PathText::displayName(path))});
                          return;
                      }
                      if (const Result<void> written = AtomicFile::write(path, bytes); !written) {
                          finish(Error{AtomicFile::couldNotSave(PathText::lastComponent(path), written.error())});
                          return;
                      }
                      JSONValue::Object answer;
                      // The answer names the user's file, as R's own is about to go.
                      answer.insert(QStringLiteral("file"), path);
                      finish(JSONValue(answer));
                  });
}

// Draws the page with its present zoom, or without limits when the store does not know the page.
// exportPlot() and the plot windows share it, and each deals with the written file in its own
// `done`.
void PlotSession::requestExport(qint64 page, const QString &path, const QString &format, QSizeF points, double scale,
                                RSession::RequestCompletion done)
{
    const PlotStore::Page *found = m_store.page(page);
    const std::optional<PlotZoom> zoom = found ? found->zoom : std::nullopt;
    const std::optional<PlotSpan> x = zoom ? std::optional<PlotSpan>(zoom->x) : std::nullopt;
    const std::optional<PlotSpan> y = zoom ? std::optional<PlotSpan>(zoom->y) : std::nullopt;
    m_session.request(QStringLiteral("exportPlot"),
                      {RArgument(page), RArgument(path), RArgument(format), RArgument(points.width()),
                       RArgument(points.height())},
                      {{QStringLiteral("xlim"), limits(x)},
                       {QStringLiteral("ylim"), limits(y)},
                       {QStringLiteral("scale"), RArgument(scale)}},
                      this, std::move(done));
}

void PlotSession::drawForWindow(qint64 page, QSizeF points, const QString &path, QObject *window,
                                std::function<void(const QByteArray &)> drawn)
{
    // A window has at most one drawing waiting: the newer size replaces the older and joins the
    // end of the queue. A drawing already sent is not called back.
    std::erase_if(m_windowDrawings, [window](const WindowDrawing &d) { return !d.window || d.window == window; });
    m_windowDrawings.push_back({page, points, path, window, std::move(drawn)});
    schedule();
}

void PlotSession::sendWindowDrawing(WindowDrawing drawing)
{
    m_drawing = true;
    // Only the calls into the session depend on this pointer; removing the file and handing over
    // the bytes do not.
    QPointer<PlotSession> self(this);
    const QString path = drawing.path;
    // A window closed meanwhile still frees the way.
    requestExport(drawing.page, path, QStringLiteral("pdf"), drawing.points, 1,
                  [self, path, window = drawing.window, drawn = std::move(drawing.drawn)](const Result<JSONValue> &reply) {
                      if (self)
                          self->drawingDone();
                      QFile file(path);
                      const QByteArray bytes =
                          reply.has_value() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                      // Closed before it is removed, because some platforms refuse to delete an
                      // open file.
                      file.close();
                      // The window keeps the bytes; the file goes at once.
                      QFile::remove(path);
                      if (!window)
                          return;
                      if (!bytes.isEmpty()) {
                          if (self)
                              self->windowDrawingSucceeded(window);
                          drawn(bytes);
                      } else if (self) {
                          self->windowDrawingFailed(
                              window, path,
                              reply.has_value() ? QStringLiteral("R wrote nothing into '%1'.").arg(path)
                                                : reply.error().message);
                      }
                  });
}

void PlotSession::windowDrawingFailed(QObject *window, const QString &path, const QString &why)
{
    // R stopping is told by the session itself.
    if (why == RSessionError::notRunning().message())
        return;
    // Entries of windows that have gone are dropped here and in windowDrawingSucceeded(), so they
    // do not pile up.
    std::erase_if(m_windowFailures, [](const WindowFailure &f) { return !f.window; });
    // Each drawing has a file of its own: the cause is the reason without it.
    QString cause = why;
    // "cannot open a.pdf" and then "cannot open b.pdf", each with its own path, both become
    // "cannot open …", so the second is known as the same cause. The alert itself still shows the
    // full reason.
    cause.replace(path, QStringLiteral("…"));
    auto known = std::find_if(m_windowFailures.begin(), m_windowFailures.end(),
                              [window](const WindowFailure &f) { return f.window == window; });
    if (known == m_windowFailures.end()) {
        m_windowFailures.push_back({window, cause});
    } else if (known->cause == cause) {
        // The same window failing again as it is resized says nothing new.
        return;
    } else {
        known->cause = cause;
    }
    // Not tied to any pane: the user may be anywhere now.
    emit problem(windowDrawingAlert(why));
}

// Forgets the window's last cause, so that the same failure after a success is told again.
void PlotSession::windowDrawingSucceeded(QObject *window)
{
    std::erase_if(m_windowFailures, [window](const WindowFailure &f) { return !f.window || f.window == window; });
}

void PlotSession::removePlot(qint64 page)
{
    // The store lets go of the page first. A drawing of it that is still on its way finds the page
    // gone when the reply comes, and its file is not taken.
    m_store.remove(page);
    m_drawnZoom.remove(page);
    m_session.request(QStringLiteral("removePlot"), {RArgument(page)}, {}, this, [](const Result<JSONValue> &) {});
}

void PlotSession::clearPlots()
{
    // Queued wishes stay, unlike in reset(); sendThumbnails() passes over pages that the store no
    // longer has.
    m_store.reset();
    m_drawnZoom.clear();
    m_session.request(QStringLiteral("clearPlots"), {}, {}, this, [](const Result<JSONValue> &) {});
}

// Asks nothing of R, unlike clearPlots(), and also drops the queued wishes. m_drawing, m_rendering
// and m_thumbnailsDrawing are left alone, because the replies to requests already sent are what
// settles them.
void PlotSession::reset()
{
    m_store.reset();
    m_drawnZoom.clear();
    m_paneWanted = false;
    m_windowDrawings.clear();
    m_thumbnailsWanted.clear();
    m_thumbnailsInBackground.clear();
}

} // namespace vesk
