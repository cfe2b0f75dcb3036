#pragma once

#include "Panes/PlotStore.h"
#include "Plots/PlotSpan.h"
#include "Plots/PlotZoom.h"
#include "R/RArgument.h"
#include "R/RSession.h"
#include "R/SessionEvent.h"
#include "Result.h"
#include "Support/WorkspaceAlert.h"

#include <QObject>
#include <QPointer>
#include <QHash>
#include <QSizeF>
#include <QStringList>
#include <QElapsedTimer>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vesk {

class Preferences;

// The plots' side of a window's R session: the size R draws at and its
// debounce, the plot theme, R's plot events into the store, and every
// drawing, export and removal R is asked for. R records the pages the
// user's code makes and draws none of them by itself; this decides when R
// draws one: only for what is on screen — the plots pane's selected page
// while the pane's plot area is shown, and the page of an open plot window
// at the window's size — and only once R is free of the user's code, so a
// command typed after a plotting loop never waits behind drawings; and
// whatever needs a page's picture now (a copy, an agent) asks for it with
// drawNow(). Thumbnails are scaled from the pictures already there. Main
// thread only.
class PlotSession : public QObject {
    Q_OBJECT
public:
    using EventHandler = std::function<void(const SessionEvent &)>;
    // Registers a handler for one kind of R's events while `owner` lives.
    using RouteEvents = std::function<void(SessionEvent::Kind kind, QObject *owner, EventHandler handler)>;

    static constexpr int resizeDelayMs = 300;

    PlotSession(RSession &session, PlotStore &store, Preferences &preferences, const RouteEvents &route,
                QObject *parent = nullptr);

    PlotStore &store() { return m_store; }
    // The size R draws pages at, in points.
    QSizeF lastPlotSize() const { return m_lastPlotSize; }
    // Device pixels per point of the main screen; 2 without a screen.
    static double screenScale();
    // "xlim" or "ylim" of a drawing: the span, or R's NULL.
    static RArgument limits(const std::optional<PlotSpan> &span);

    // The plots pane's room for the image, in points: rounded to multiples
    // of 8, at least 120 each way; R hears of it after 0.3 s of quiet and
    // then draws the selected page again. A report means the area is shown.
    void plotAreaResized(QSizeF size);
    // The pane's plot area left the screen: its page is drawn again only
    // when it shows again.
    void plotAreaHidden();
    bool plotAreaShown() const { return m_areaShown; }
    // Sends lastPlotSize and the screen scale to R for its next drawings.
    void refreshPlotSize();
    // Sends the plot theme when it differs from the one R has.
    void refreshPlotTheme();
    // ["on" or "off", accent, palette…] as last sent; empty for a new R.
    const QStringList &appliedPlotTheme() const { return m_appliedPlotTheme; }

    // Whether the page must be drawn again before it is shown large: it has
    // no image, one R's code has drawn on since, one of another size than
    // lastPlotSize, or one that is not of its zoom.
    bool needsRedraw(const PlotStore::Page *page) const;
    static bool needsRedraw(const PlotStore::Page *page, QSizeF plotSize);
    // R draws the page again at lastPlotSize with its zoom, now. The store
    // takes the drawing even when the page's zoom changed meanwhile (R keeps
    // only a page's latest files); the page then still needs a redraw.
    void renderPlot(qint64 page);
    // The page's picture is of R's latest recording and of its zoom (at
    // whatever size).
    bool hasCurrentPicture(qint64 page) const;
    // For what needs the picture itself: `done(true)` at once when the page
    // has a current picture, else once R has drawn it at lastPlotSize (after
    // the work queued before it); `done(false)` when R could not. Never
    // after `context`, when given, is gone.
    void drawNow(qint64 page, QObject *context, std::function<void(bool drawn)> done);
    // A view shows the page small (a strip tile, a console picture) and
    // has no current thumbnail of it: R draws one at PlotStore's
    // thumbnailSize once it is free, behind the pane's page and the plot
    // windows, a few pages a request, those wanted last first. Heavy pages
    // are drawn in an R of their own, so the user's R stays free. Nothing
    // for a page R could not draw, until R's code draws on it again.
    void thumbnailWanted(qint64 page);
    static constexpr int thumbnailsPerRequest = 8;
    // How long R is to have been free of the user's code before thumbnails
    // are asked for: a line typed right after a run goes first.
    static constexpr int thumbnailQuietMs = 200;
    // Records the zoom on the page at once; R draws it again when it is on
    // screen. Nothing for an unknown page or an unchanged zoom.
    void zoomPlot(qint64 page, const std::optional<PlotZoom> &zoom);
    // R draws the page into a file at `points` and `scale`, with the zoom
    // the page has when this is called. A failure is reported as an alert
    // (wherever the user is); `done`, when given, hears of either.
    void exportPlot(qint64 page, const QString &path, const QString &format, QSizeF points, double scale,
                    QObject *context = nullptr, std::function<void(const Result<JSONValue> &)> done = {});
    // A plot window's drawing: R draws the page with its zoom as a PDF of
    // `points` into `path`, once R is free of the user's code; a newer
    // request of the same window replaces one not yet sent. `drawn` gets
    // the file's bytes, never after `window` is gone. After a failure the
    // window keeps what it shows, and an alert tells of it (wherever the
    // user is) once for each cause while the window keeps failing.
    void drawForWindow(qint64 page, QSizeF points, const QString &path, QObject *window,
                       std::function<void(const QByteArray &)> drawn);
    // Out of the store at once, then out of R.
    void removePlot(qint64 page);
    void clearPlots();
    // A new R: no pages, nothing waiting to be drawn.
    void reset();

signals:
    void lastPlotSizeChanged();
    // R drew a page in the code that ran: the console shows it, the
    // inspector turns to the plots for a new one.
    void plotReported(qint64 page, bool isNew);
    // Something the user asked for failed.
    void problem(const WorkspaceAlert &alert);

private:
    struct WindowDrawing {
        qint64 page = 0;
        QSizeF points;
        QString path;
        QPointer<QObject> window;
        std::function<void(const QByteArray &)> drawn;
    };

    void handlePlot(const SessionEvent::Plot &plot);
    // The store's picture of the page is not of the page's zoom.
    bool isStale(qint64 page) const;
    void sessionReady();
    void themeChanged();
    void sizeSettled();
    void selectionChanged();
    // The pane's page is wanted again; sent when R is free.
    void wantPaneRedraw();
    void schedule();
    void pump();
    bool rIsFree() const;
    void sendRender(qint64 page, QObject *context = nullptr, std::function<void(bool drawn)> done = {});
    // `done` hears when the page's next drawing ends.
    void waitForDrawing(qint64 page, QObject *context, std::function<void(bool drawn)> done);
    void sendWindowDrawing(WindowDrawing drawing);
    void sendThumbnails();
    // Pages too heavy to draw in the user's R: drawn in a forked one.
    void sendHeavyThumbnails(const QList<qint64> &pages);
    // Asks R for the pages' thumbnails, drawn by a forked R when `background`.
    void requestThumbnails(const QList<qint64> &pages, bool background,
                           std::function<void(const Result<JSONValue> &)> done);
    // Takes one request's thumbnails into the store.
    void takeThumbnails(const QList<qint64> &pages, const Result<JSONValue> &reply, QList<qint64> *heavy);
    // R could not draw the page: its views say why, unless R stopped, which
    // the session tells itself.
    void drawingFailed(qint64 page, const QString &why);
    void requestExport(qint64 page, const QString &path, const QString &format, QSizeF points, double scale,
                       RSession::RequestCompletion done);
    void drawingDone();
    void windowDrawingFailed(QObject *window, const QString &path, const QString &why);
    void windowDrawingSucceeded(QObject *window);

    RSession &m_session;
    PlotStore &m_store;
    Preferences &m_preferences;
    QSizeF m_lastPlotSize{720, 540};
    QTimer m_resizeTimer;
    QTimer m_pumpTimer;
    QStringList m_appliedPlotTheme;
    bool m_areaShown = false;
    bool m_paneWanted = false;
    std::deque<WindowDrawing> m_windowDrawings;
    struct WindowFailure {
        QPointer<QObject> window;
        QString cause;
    };
    // The cause last told for each window whose drawings fail.
    std::vector<WindowFailure> m_windowFailures;
    // One drawing of ours at a time, so R turns to typed code after it.
    bool m_drawing = false;
    // The drawings of each page R has not answered yet, and who waits for
    // the next one to end.
    QHash<qint64, int> m_rendering;
    QHash<qint64, std::vector<std::function<void(bool)>>> m_waiting;
    // The zoom of R's latest drawing of each zoomed page, which is the
    // store's picture.
    QHash<qint64, PlotZoom> m_drawnZoom;
    // Pages whose thumbnails views want, the latest last, those R is
    // drawing now, and those a forked R is drawing.
    QList<qint64> m_thumbnailsWanted;
    QList<qint64> m_thumbnailsDrawing;
    QList<qint64> m_thumbnailsInBackground;
    QElapsedTimer m_freeSince;
    bool m_wasFree = false;
};

} // namespace vesk
