#include "Views/Console/ConsoleTranscript.h"

#include "Preferences/Preferences.h"
#include "App/ConsoleSession.h"
#include "App/Workspace.h"
#include "Console/ANSIText.h"
#include "Overloaded.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Console/ConsoleItemView.h"
#include "Views/Controls/PlotThumbnail.h"
#include "Panes/PlotStore.h"
#include "Views/Console/ConsoleRowView.h"
#include "Views/Console/ConsoleWelcome.h"
#include "Views/Console/ErrorCard.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Rows this far above and below the visible area get views too, so a
// scroll by a little finds them made and measured.
constexpr qreal windowMargin = 0.5;

// The screen lines a text takes at `columns` characters per line.
qreal wrappedLines(QStringView text, qreal columns)
{
    qreal lines = 0;
    qsizetype start = 0;
    for (;;) {
        qsizetype end = text.indexOf(u'\n', start);
        const qsizetype length = (end < 0 ? text.size() : end) - start;
        lines += std::max<qreal>(1, std::ceil(qreal(length) / std::max<qreal>(columns, 1)));
        if (end < 0)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace

ConsoleTranscript::ConsoleTranscript(Workspace &workspace, QWidget *parent)
    : QAbstractScrollArea(parent), m_workspace(workspace),
      m_fontSize(workspace.preferences().consoleFontSize()),
      m_showChanges(workspace.preferences().showWorkspaceChanges())
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // The viewport paints its whole background, so Qt takes it as opaque and
    // a scroll moves its pixels instead of painting every row again.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setSingleStep(24);

    m_welcome = new ConsoleWelcome(workspace, viewport());

    const QList<ConsoleModel::Cell> &cells = workspace.console().cells();
    if (!cells.isEmpty())
        m_lastCellID = cells.last().id;
    connect(&workspace.console(), &ConsoleModel::revisionChanged, this, &ConsoleTranscript::scheduleRefresh);
    connect(&workspace.preferences(), &Preferences::changed, this, &ConsoleTranscript::preferencesChanged);
    // A plot row's picture comes from the store, which its row does not
    // hold: the row is measured again whenever the store changes, once the
    // thumbnails, which listen to the store too, have followed it.
    connect(&workspace.plots(), &PlotStore::pagesChanged, this, &ConsoleTranscript::plotsChanged,
            Qt::QueuedConnection);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ConsoleTranscript::userScrolled);
    // A line the user submits brings the end into view, also at a prompt of
    // the debugger or of readline, whose answers join the running cell.
    connect(&workspace, &Workspace::consoleSubmitted, this, [this] {
        m_follows = true;
        applyRange();
        layoutWindow();
    });
    refreshRows();
}

ConsoleTranscript::~ConsoleTranscript() = default;

qreal ConsoleTranscript::distanceToEnd() const
{
    const QScrollBar *bar = verticalScrollBar();
    return qreal(bar->maximum() - bar->value());
}

void ConsoleTranscript::refreshNow()
{
    if (m_refreshScheduled)
        refreshRows();
}

void ConsoleTranscript::scheduleRefresh()
{
    // Several changes in one turn of the event loop (an execution's start,
    // an item and its end) make one pass over the rows.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_refreshScheduled)
            refreshRows();
    });
}

void ConsoleTranscript::plotsChanged()
{
    bool any = false;
    for (Measure &measure : m_measures) {
        const auto *item = std::get_if<ConsoleModel::Item>(&measure.row.part);
        if (!item || !std::holds_alternative<ConsoleModel::Item::Plot>(item->kind))
            continue;
        measure.exact = false;
        measure.height = estimate(measure.row, measure.width);
        any = true;
    }
    if (!any)
        return;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_heights[i] = heightOf(m_rows[i]);
    computeTops();
    applyRange();
    layoutWindow();
}

void ConsoleTranscript::preferencesChanged(const QString &key)
{
    const Preferences &preferences = m_workspace.preferences();
    if (key == QLatin1String("consoleFontSize")) {
        const qreal size = preferences.consoleFontSize();
        if (size == m_fontSize)
            return;
        m_fontSize = size;
        // Every row draws anew at the new size.
        dropViews();
        m_measures.clear();
        m_reportedWidth = -1;
        reportWidth();
        refreshRows();
    } else if (key == QLatin1String("showWorkspaceChanges")) {
        const bool show = preferences.showWorkspaceChanges();
        if (show == m_showChanges)
            return;
        m_showChanges = show;
        m_cellRows.clear();
        refreshRows();
    }
}

qreal ConsoleTranscript::contentWidth() const
{
    return std::max(1, viewport()->width() - 2 * sidePadding);
}

qreal ConsoleTranscript::welcomeHeight() const
{
    if (!m_workspace.console().cells().isEmpty())
        return 0;
    return m_welcome->heightForWidth(int(contentWidth()));
}

void ConsoleTranscript::refreshRows()
{
    m_refreshScheduled = false;
    const QList<ConsoleModel::Cell> &cells = m_workspace.console().cells();

    // Rows per cell, made again only for cells that changed.
    QHash<QUuid, CellRows> kept;
    kept.reserve(cells.size());
    m_rows.clear();
    for (const ConsoleModel::Cell &cell : cells) {
        auto found = m_cellRows.constFind(cell.id);
        CellRows entry;
        if (found != m_cellRows.constEnd() && found->revision == cell.revision) {
            entry = *found;
        } else {
            entry.revision = cell.revision;
            entry.rows = ConsoleRow::rows(std::span<const ConsoleModel::Cell>(&cell, 1), m_showChanges, false);
        }
        kept.insert(cell.id, entry);
        m_rows += entry.rows;
    }
    m_cellRows = std::move(kept);
    if (!m_rows.isEmpty())
        m_rows.first().gap = 0;

    // A new newest cell, or none after clearing, brings the view back to the
    // end.
    const std::optional<QUuid> last = cells.isEmpty() ? std::nullopt : std::optional<QUuid>(cells.last().id);
    if (last != m_lastCellID) {
        m_lastCellID = last;
        m_follows = true;
    }

    // Rows that are gone take their views and measures with them.
    QSet<ConsoleRow::ID> present;
    present.reserve(m_rows.size());
    for (const ConsoleRow &row : std::as_const(m_rows))
        present.insert(row.id);
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (!present.contains(it.key())) {
            delete it.value();
            it = m_views.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_measures.begin(); it != m_measures.end();) {
        if (!present.contains(it.key()))
            it = m_measures.erase(it);
        else
            ++it;
    }

    m_heights.resize(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_heights[i] = heightOf(m_rows[i]);
    m_welcome->setVisible(cells.isEmpty());
    computeTops();
    applyRange();
    layoutWindow();
}

qreal ConsoleTranscript::heightOf(const ConsoleRow &row)
{
    const qreal width = contentWidth();
    auto found = m_measures.find(row.id);
    if (found != m_measures.end()) {
        if (ConsoleRowView::drawsAlike(found->row, row)) {
            if (found->width != width) {
                // Measured at another width: close enough until it is shown.
                found->exact = false;
            }
            return found->height;
        }
        found->row = row;
        found->width = width;
        found->exact = false;
        found->height = estimate(row, width);
        return found->height;
    }
    Measure measure{row, width, estimate(row, width), false};
    m_measures.insert(row.id, measure);
    return measure.height;
}

qreal ConsoleTranscript::estimate(const ConsoleRow &row, qreal width) const
{
    using Item = ConsoleModel::Item;
    const QFontMetricsF mono(SystemFonts::monospaced(m_fontSize));
    const qreal lineHeight = mono.height();
    const qreal columns = width / std::max<qreal>(mono.horizontalAdvance(QLatin1Char('0')), 1);
    const auto textLines = [&](const QString &text) {
        const QString visible = text.contains(QChar(0x1b)) ? ANSIText::strip(text) : text;
        return wrappedLines(visible, columns);
    };
    const auto small = [] { return QFontMetricsF(SystemFonts::system(ConsoleItemView::smallTextSize)).height(); };
    // A plot without a picture takes no room, its gap included.
    bool collapsed = false;
    const auto itemHeight = Overloaded{
        [&](const OneOf<Item::Output, Item::Stderr> auto &kind) {
            return textLines(ConsoleItemView::shownOutput(kind.text)) * lineHeight;
        },
        [&](const Item::Message &kind) { return textLines(ConsoleItemView::shownMessage(kind.text)) * lineHeight; },
        [&](const Item::Echo &kind) { return textLines(kind.text) * lineHeight; },
        [&](const Item::Warning &kind) {
            return textLines(ConsoleItemView::warningPrefix(kind.call) + kind.text) * lineHeight;
        },
        [&](const Item::Error &kind) {
            return 24 + 8 * 3 + lineHeight * (1 + textLines(kind.error.message)) + 2 * small() + 24;
        },
        [&](const Item::Note &kind) { return wrappedLines(kind.text, columns * 1.3) * small(); },
        [&](const Item::Omitted &) { return small() + 6; },
        [&](const Item::Plot &kind) {
            const qreal height = plotHeight(kind.page);
            collapsed = height == 0;
            return height;
        },
    };
    const qreal height = std::visit(
        Overloaded{
            [&](const ConsoleRow::CodePart &) {
                return textLines(row.cell.code.value_or(row.cell.title.value_or(QString()))) * lineHeight + 4;
            },
            [](const ConsoleRow::ChangesPart &) { return qreal(21); },
            [&](const Item &item) { return std::visit(itemHeight, item.kind); },
        },
        row.part);
    if (collapsed)
        return 0;
    return std::ceil(height + row.gap);
}

qreal ConsoleTranscript::plotHeight(qint64 page) const
{
    const PlotStore::Page *found = m_workspace.plots().page(page);
    if (!found)
        return 0;
    return std::lround(PlotThumbnail::room().height()) + 8;
}

void ConsoleTranscript::computeTops()
{
    m_tops.resize(m_rows.size() + 1);
    qreal y = topPadding + welcomeHeight();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = y;
        y += m_heights[i];
    }
    m_tops[m_rows.size()] = y;
    m_contentHeight = y + bottomPadding + bottomMargin;
}

void ConsoleTranscript::applyRange()
{
    QScrollBar *bar = verticalScrollBar();
    const int page = viewport()->height();
    ++m_adjusting;
    bar->setPageStep(page);
    bar->setRange(0, std::max(0, int(std::ceil(m_contentHeight)) - page));
    if (m_follows)
        bar->setValue(bar->maximum());
    --m_adjusting;
}

qsizetype ConsoleTranscript::rowAt(qreal y) const
{
    if (m_rows.isEmpty())
        return 0;
    // The last row whose top is at or above y.
    const auto end = m_tops.begin() + m_rows.size();
    const auto it = std::upper_bound(m_tops.begin(), end, y);
    return std::max<qsizetype>(0, (it - m_tops.begin()) - 1);
}

void ConsoleTranscript::layoutWindow()
{
    const qreal width = contentWidth();
    const qreal page = viewport()->height();
    // Measuring rows near the visible area can change their heights; a few
    // rounds settle it, each keeping the first visible row where it was.
    for (int round = 0; round < 4; ++round) {
        const qreal value = verticalScrollBar()->value();
        const qreal from = value - page * windowMargin;
        const qreal to = value + page * (1 + windowMargin);
        const qsizetype anchor = rowAt(value);
        const qreal anchorOffset = m_rows.isEmpty() ? 0 : value - m_tops[anchor];
        bool changed = false;
        for (qsizetype i = rowAt(from); i < m_rows.size() && m_tops[i] < to; ++i) {
            const ConsoleRow &row = m_rows[i];
            ConsoleRowView *view = m_views.value(row.id);
            Measure &measure = m_measures[row.id];
            if (!view) {
                view = new ConsoleRowView(m_workspace, row, m_fontSize, viewport());
                m_views.insert(row.id, view);
                // A new view starts in its first state (a traceback closed):
                // the height measured from an earlier view may not hold.
                measure.exact = false;
            } else if (!ConsoleRowView::drawsAlike(view->row(), row)) {
                view->setRow(row);
            }
            if (!measure.exact || measure.width != width || !ConsoleRowView::drawsAlike(measure.row, row)) {
                measure.row = row;
                measure.width = width;
                measure.height = view->heightForWidth(int(width));
                measure.exact = true;
                if (measure.height != m_heights[i]) {
                    m_heights[i] = measure.height;
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
        computeTops();
        const qreal anchored = m_rows.isEmpty() ? 0 : m_tops[anchor] + anchorOffset;
        applyRange();
        if (!m_follows) {
            ++m_adjusting;
            verticalScrollBar()->setValue(int(std::lround(anchored)));
            --m_adjusting;
        }
    }
    placeViews();
}

void ConsoleTranscript::placeViews()
{
    const qreal value = verticalScrollBar()->value();
    const qreal page = viewport()->height();
    const qreal from = value - page * windowMargin;
    const qreal to = value + page * (1 + windowMargin);
    const int width = int(contentWidth());
    QList<std::pair<ConsoleRowView *, QRect>> placed;
    QHash<int, int> shifts;
    QSet<ConsoleRow::ID> inWindow;
    for (qsizetype i = rowAt(from); i < m_rows.size() && m_tops[i] < to; ++i) {
        if (m_tops[i + 1] < from)
            continue;
        ConsoleRowView *view = m_views.value(m_rows[i].id);
        if (!view)
            continue;
        inWindow.insert(m_rows[i].id);
        static_assert(ErrorCard::sideMargin <= sidePadding, "a card reaches into the side padding only");
        const int bleed = view->bleed();
        const QRect place(sidePadding - bleed, int(std::lround(m_tops[i] - value)), width + 2 * bleed,
                          int(std::ceil(m_heights[i])));
        if (view->isVisible() && view->geometry() != place && view->geometry().size() == place.size())
            ++shifts[place.y() - view->y()];
        placed.append({view, place});
    }
    // Rows that all move by one distance (a new cell scrolls the
    // transcript) are scrolled with the viewport's pixels: moved one by one,
    // each row and chip marked its own rectangles, and the window merged
    // hundreds of them before it painted.
    int shift = 0;
    int most = 3;
    for (auto it = shifts.cbegin(); it != shifts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            shift = it.key();
        }
    }
    if (shift != 0)
        viewport()->scroll(0, shift);
    for (const auto &[view, place] : std::as_const(placed)) {
        view->setGeometry(place);
        if (view->isHidden())
            view->show();
    }
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (!inWindow.contains(it.key())) {
            delete it.value();
            it = m_views.erase(it);
        } else {
            ++it;
        }
    }
    if (m_welcome->isVisibleTo(this))
        m_welcome->setGeometry(sidePadding, int(std::lround(topPadding - value)), width,
                               int(std::ceil(welcomeHeight())));
}

void ConsoleTranscript::userScrolled(int value)
{
    if (m_adjusting)
        return;
    // The range changes only while the view adjusts it, so this is a scroll
    // with the content height unchanged.
    m_follows = verticalScrollBar()->maximum() - value < followDistance;
    layoutWindow();
}

void ConsoleTranscript::scrollContentsBy(int, int)
{
    // The views are placed by userScrolled and layoutWindow.
}

void ConsoleTranscript::dropViews()
{
    qDeleteAll(m_views);
    m_views.clear();
}

void ConsoleTranscript::reportWidth()
{
    // The width of the rows' text, which is what R's lines must fit.
    const int text = int(contentWidth());
    if (text == m_reportedWidth)
        return;
    m_reportedWidth = text;
    m_workspace.consoleSession().resized(text, m_fontSize);
}

void ConsoleTranscript::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_heights[i] = heightOf(m_rows[i]);
    computeTops();
    applyRange();
    layoutWindow();
    if (event->size().width() != event->oldSize().width())
        reportWidth();
}

void ConsoleTranscript::remeasureViews()
{
    // A row's own state (an opened traceback) changes its height with the
    // row unchanged: the views say so by asking for a new layout.
    bool stale = false;
    for (auto it = m_views.cbegin(); it != m_views.cend(); ++it) {
        auto found = m_measures.find(it.key());
        if (found == m_measures.end() || !found->exact)
            continue;
        if (it.value()->heightForWidth(int(found->width)) != found->height) {
            found->exact = false;
            stale = true;
        }
    }
    if (stale)
        layoutWindow();
}

void ConsoleTranscript::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), SystemColors::textBackground(palette()));
}

bool ConsoleTranscript::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        remeasureViews();
    if (event->type() == QEvent::PaletteChange) {
        // Rows take their colours when made: make the visible ones anew.
        dropViews();
        scheduleRefresh();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace vesk
