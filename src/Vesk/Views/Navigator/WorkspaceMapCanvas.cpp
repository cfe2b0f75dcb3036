/*
 * Turns the filtered object listing into bands of cards joined by curves, and paints and hit-tests
 * them in one widget. rebuild() fills the nodes, bands and edges, which refer to nodes by index,
 * and ends in layOut(), which gives the nodes their rectangles; painting, routing and the pointer
 * all read those. The focused object lives in the workspace's view state: hovering writes it, its
 * change signal moves the transition, and the transition's own signal repaints the canvas.
 */
#include "Views/Navigator/WorkspaceMapCanvas.h"

#include "App/Workspace.h"
#include "Support/ColorContrast.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/FlowRows.h"
#include "Views/Hover/RowHoverCards.h"
#include "Views/Navigator/MapEdgeRoute.h"
#include "Views/Navigator/ObjectMenu.h"
#include "Views/Navigator/WorkspaceMapGraph.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>

namespace vesk {

namespace {

constexpr int titleGap = 6;

QFont titleFont() { return SystemFonts::system(10, QFont::DemiBold); }

// Blends channel by channel, t = 0 giving a and t = 1 giving b: red 0.2 and 0.6 at t = 0.5 make
// 0.4. Alpha is not carried over, so the result is opaque.
QColor mixed(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

} // namespace

WorkspaceMapCanvas::WorkspaceMapCanvas(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    m_cards = new RowHoverCards(workspace, this);
    setObjectName(QStringLiteral("workspaceMapCanvas"));
    // Without tracking, moves arrive only while a button is held, and hovering would not be
    // noticed.
    setMouseTracking(true);
    connect(&m_transition, &RelationsTransition::changed, this, qOverload<>(&QWidget::update));
    connect(&workspace.viewState(), &WorkspaceViewState::focusedObjectChanged, this,
            &WorkspaceMapCanvas::relationsChanged);
    rebuild();
}

QString WorkspaceMapCanvas::message()
{
    return QStringLiteral("Objects you create appear here, connected to what they were made from.");
}

// Starts from nothing, because the bands, the edges and the name table all hold positions in
// m_nodes, which a new listing renumbers.
void WorkspaceMapCanvas::rebuild()
{
    const WorkspaceMapGraph graph(
        WorkspaceMapGraph::visibleObjects(m_workspace.environment().objects(), m_workspace.viewState().navigatorFilter()));
    m_nodes.clear();
    m_byName.clear();
    m_bands.clear();
    m_edges.clear();
    const auto band = [this](const QString &title, const QList<REnvObject> &objects, bool compact, int spacing,
                             int rowSpacing) {
        Band out{title, {}, {}, spacing, rowSpacing};
        for (const REnvObject &object : objects) {
            // The count before the append is the index the node is about to take: 0 for the first
            // object on the map.
            m_byName.insert(object.name, int(m_nodes.size()));
            out.nodes.append(int(m_nodes.size()));
            m_nodes.append(Node{object, compact, {}, m_sizes.size(object, compact)});
        }
        m_bands.append(out);
    };
    // The steps get the wide rowGap because edges pass between their rows; the unconnected below
    // have no edges and manage with 6.
    for (qsizetype i = 0; i < graph.layers.size(); ++i)
        band(i == 0 ? QStringLiteral("Sources") : QStringLiteral("Step %1").arg(i), graph.layers[i], false, 8, rowGap);
    if (!graph.unconnected.isEmpty())
        band(QStringLiteral("Not connected"), graph.unconnected, true, 6, 6);
    // Only between shown nodes; the unconnected have no edges by definition.
    for (const REnvObject &object : graph.connected) {
        // -1 stands for a name without a node, such as an input hidden by the filter; an edge with
        // such an end is left out.
        const int to = m_byName.value(object.name, -1);
        for (const QString &input : object.from.value_or(QStringList())) {
            const int from = m_byName.value(input, -1);
            if (from >= 0 && to >= 0)
                m_edges.append(Edge{from, to});
        }
    }
    // An empty rectangle only marks the message as wanted, and layOut() gives it its place. It is
    // also wanted when there are objects but none is connected, and then stands above their band.
    m_messageRect.reset();
    if (graph.layers.isEmpty())
        m_messageRect = QRect();
    m_sizes.trim(m_nodes.size());
    // Taken anew here as well, since relationsChanged() hears only of a changed focus, not of a
    // changed listing.
    m_transition.moveTo(ObjectRelations::of(m_workspace));
    // Uses the width of the last layout; before the first there is none, and the widget's own
    // width serves.
    layOut(m_width > 0 ? m_width : width());
}

// Works downwards, with y as the top of whatever comes next. Node sizes come from rebuild(), so a
// new width moves the cards without measuring them again.
void WorkspaceMapCanvas::layOut(int width)
{
    m_width = width;
    // A width of 300 leaves 300 - 28 = 272 between the margins; one of 20 would go negative and is
    // held at 1.
    const int inner = std::max(1, width - 2 * padding);
    int y = padding;
    bool first = true;
    // Puts bandGap between blocks but not above the first, whether that is the message or a band.
    const auto gap = [&] {
        if (!first)
            y += bandGap;
        first = false;
    };
    if (m_messageRect) {
        gap();
        const QFont font = SystemFonts::system(12);
        // The height of 10000 is just room to wrap in; only the height the words really take is
        // used.
        const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, message());
        m_messageRect = QRect(padding, y, inner, bounds.height());
        y += bounds.height();
    }
    const QFontMetrics titleMetrics(titleFont());
    for (Band &band : m_bands) {
        gap();
        band.titleRect = QRect(padding, y, inner, titleMetrics.height());
        y += titleMetrics.height() + titleGap;
        QList<QSize> sizes;
        sizes.reserve(band.nodes.size());
        for (int index : std::as_const(band.nodes))
            sizes.append(m_nodes[index].size);
        const QList<FlowRows::Row> rows = FlowRows::arrange(sizes, inner, band.spacing);
        for (const FlowRows::Row &row : rows) {
            int x = padding;
            for (int at : row.indices) {
                Node &node = m_nodes[band.nodes[at]];
                // Centres a lower card in its row: one 24 high in a row of 40 starts 8 below the
                // row's top.
                node.rect = QRect(QPoint(x, y + (row.height - node.size.height()) / 2), node.size);
                x += node.size.width() + band.spacing;
            }
            y += row.height + band.rowSpacing;
        }
        // Takes back the spacing added after the last row, so that bandGap alone separates this
        // band from the next.
        if (!rows.isEmpty())
            y -= band.rowSpacing;
    }
    m_height = y + padding;
    // The rectangles may have moved even when the size stays the same, so the update below is
    // asked for either way.
    if (size() != QSize(width, m_height))
        resize(width, m_height);
    update();
}

// Gives the first node containing the point, or -1 over the gaps, the titles and the message.
int WorkspaceMapCanvas::nodeAt(const QPoint &point) const
{
    for (int i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i].rect.contains(point))
            return i;
    }
    return -1;
}

void WorkspaceMapCanvas::relationsChanged()
{
    m_transition.moveTo(ObjectRelations::of(m_workspace));
}

// Compares names rather than indexes: moving within a card does nothing, and a rebuild that
// renumbers the nodes does not make the same object look new. An index out of range counts as no
// node.
void WorkspaceMapCanvas::hoverNode(int index)
{
    const std::optional<QString> name =
        index >= 0 && index < m_nodes.size() ? std::optional<QString>(m_nodes[index].object.name) : std::nullopt;
    if (name == m_hovered)
        return;
    WorkspaceViewState &view = m_workspace.viewState();
    // A late exit of one node leaves the next node's focus alone.
    if (m_hovered && view.focusedObject() == m_hovered)
        view.setFocusedObject(std::nullopt);
    if (m_hovered)
        m_cards->leave();
    m_hovered = name;
    if (name) {
        view.setFocusedObject(name);
        const QRect &rect = m_nodes[index].rect;
        m_cards->enter(*name, std::nullopt, QRect(mapToGlobal(rect.topLeft()), rect.size()));
    }
}

void WorkspaceMapCanvas::mouseMoveEvent(QMouseEvent *event)
{
    hoverNode(nodeAt(event->position().toPoint()));
}

void WorkspaceMapCanvas::leaveEvent(QEvent *) { hoverNode(-1); }

// Acts on the press, not the release. The right button is left to contextMenuEvent().
void WorkspaceMapCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = nodeAt(event->position().toPoint());
    if (index >= 0)
        ObjectMenu::open(m_workspace, m_nodes[index].object);
}

// Holds at most one menu: the last one is deleted before the next is made, so a pointer returned
// earlier ends with the next call that hits a node. m_menu is a QPointer and turns null if its
// menu goes first, and deleting null does nothing.
ObjectMenu *WorkspaceMapCanvas::menuAt(const QPoint &point)
{
    const int index = nodeAt(point);
    if (index < 0)
        return nullptr;
    delete m_menu;
    m_menu = new ObjectMenu(m_workspace, m_nodes[index].object, this);
    return m_menu;
}

void WorkspaceMapCanvas::contextMenuEvent(QContextMenuEvent *event)
{
    if (ObjectMenu *menu = menuAt(event->pos()))
        menu->popup(event->globalPos());
}

// Paints from back to front: shadow, card, focus tint, symbol, then the words. The opacity applies
// to all of them, so a node fades as a whole.
void WorkspaceMapCanvas::paintNode(QPainter &painter, const Node &node) const
{
    const QPalette &palette = this->palette();
    const QString &name = node.object.name;
    const qreal focused = m_transition.focusAmount(name);
    painter.setOpacity(m_transition.opacity(name));
    const qreal radius = node.compact ? 8 : 10;
    // Half a pixel in, so that the one-pixel border covers whole pixels; on the edge itself,
    // antialiasing would smear it over two.
    const QRectF box = QRectF(node.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(0.06);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawRoundedRect(box.translated(0, 1), radius, radius);
    painter.setBrush(SystemColors::controlBackground(palette));
    QColor border = SystemColors::label(palette);
    // The plain border leaves as the focus outline arrives: at a focus of 0.5 its alpha is 0.05
    // while the outline's is 0.5.
    border.setAlphaF(0.1 * (1 - focused));
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box, radius, radius);
    if (focused > 0) {
        // The focus tint and outline, eased in and out.
        QColor fill = SystemColors::accent(palette);
        fill.setAlphaF(0.16 * focused);
        QColor outline = SystemColors::accent(palette);
        outline.setAlphaF(focused);
        painter.setBrush(fill);
        painter.setPen(QPen(outline, 1.5));
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

    const int horizontal = MapNodeSizes::horizontalPadding(node.compact);
    const qreal symbol = MapNodeSizes::symbolPoints(node.compact);
    const QColor symbolInk = node.object.kind == REnvObject::Kind::Data ? SystemColors::accent(palette)
                                                                        : SystemColors::secondaryLabel(palette);
    painter.drawPixmap(QPointF(node.rect.left() + horizontal, node.rect.top() + (node.rect.height() - symbol) / 2),
                       Symbols::pixmap(node.object.symbol(), symbol, symbolInk, devicePixelRatioF()));
    // The symbol's width is rounded up so the words never start inside it: 12.5 points count as
    // 13, plus a gap of 6.
    const int x = node.rect.left() + horizontal + int(std::ceil(symbol)) + 6;
    const QFont nameFont_ = MapNodeSizes::nameFont(node.compact);
    const QFontMetrics nameMetrics(nameFont_);
    const QString detail = node.compact ? QString() : MapNodeSizes::detail(node.object);
    const int detailHeight = detail.isEmpty() ? 0 : QFontMetrics(MapNodeSizes::detailFont()).height();
    // Centres name and detail as one block: lines of 16 and 14 in a card 44 high start (44 - 16 -
    // 14) / 2 = 7 below its top. Without a detail the name is centred alone.
    int y = node.rect.top() + (node.rect.height() - nameMetrics.height() - detailHeight) / 2;
    painter.setFont(nameFont_);
    painter.setPen(SystemColors::label(palette));
    // Unclipped: an underscore may reach below the line's box.
    painter.drawText(QRect(x, y, node.rect.right() - x, nameMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, name);
    if (!detail.isEmpty()) {
        y += nameMetrics.height();
        painter.setFont(MapNodeSizes::detailFont());
        painter.setPen(SystemColors::secondaryLabel(palette));
        painter.drawText(QRect(x, y, node.rect.right() - x, detailHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, detail);
    }
    // The painter is shared by all nodes, so it is handed back opaque.
    painter.setOpacity(1);
}

void WorkspaceMapCanvas::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The widths kept between rebuilds belong to the old fonts.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        m_sizes.clear();
        rebuild();
    }
}

// The title's rectangle spans the whole width; cut down to the words, it leaves the rest of that
// line open to edges.
QRectF WorkspaceMapCanvas::titleWords(const Band &band) const
{
    QRectF words(band.titleRect);
    words.setWidth(QFontMetricsF(titleFont()).horizontalAdvance(band.title));
    return words;
}

// Routes around every card but the edge's own two. The side limits lie half the padding in, at 7
// and 293 for a width of 300. Nothing is kept, so the path follows the latest layout, which must
// have run first.
QPainterPath WorkspaceMapCanvas::edgePath(const Edge &edge) const
{
    QList<QRectF> obstacles;
    for (int i = 0; i < m_nodes.size(); ++i) {
        if (i != edge.from && i != edge.to)
            obstacles.append(QRectF(m_nodes[i].rect));
    }
    // The bands' titles are read too: an edge goes round their words.
    for (const Band &band : m_bands)
        obstacles.append(titleWords(band));
    // Clear of the rounded corners, where a port would miss the card.
    const qreal inset = m_nodes[edge.to].compact ? 8 : 10;
    return MapEdgeRoute::path(MapEdgeRoute::route(QRectF(m_nodes[edge.from].rect), QRectF(m_nodes[edge.to].rect),
                                                  obstacles, padding / 2.0, m_width - padding / 2.0, inset));
}

void WorkspaceMapCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = event->rect();
    const QPalette &palette = this->palette();
    if (m_messageRect && m_messageRect->intersects(exposed)) {
        painter.setFont(SystemFonts::system(12));
        painter.setPen(SystemColors::secondaryLabel(palette));
        painter.drawText(*m_messageRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, message());
    }
    painter.setFont(titleFont());
    painter.setPen(SystemColors::tertiaryLabel(palette));
    for (const Band &band : m_bands) {
        if (band.titleRect.intersects(exposed))
            painter.drawText(band.titleRect, Qt::AlignLeft | Qt::AlignVCenter, band.title);
    }
    // Edges behind the nodes: down out of the input, around the nodes
    // between, into the top of what was made from it.
    const QColor accent = SystemColors::accent(palette);
    const QColor background = palette.color(QPalette::Window);
    // Kept apart from the background in either appearance, as a control's
    // outline is (3 : 1), focused or not.
    QColor faint = accent;
    faint.setAlphaF(0.45);
    const QColor quiet = ColorContrast::readable(faint, background, 3);
    const QColor strongInk = ColorContrast::readable(accent, background, 4.5);
    for (const Edge &edge : m_edges) {
        // The route has to be worked out before its bounds are known, so an edge out of view is
        // spared only the drawing.
        const QPainterPath path = edgePath(edge);
        const QPointF end = path.currentPosition();
        // The margin covers the chevron, which reaches 3.5 to each side, and the pen's width. It
        // also gives a straight vertical edge some width: a rectangle without any intersects
        // nothing, and the edge would vanish.
        if (!path.boundingRect().adjusted(-6, -6, 6, 6).intersects(exposed))
            continue;
        // The stronger focus of the two ends counts, so an edge lights up with its input as well
        // as with its result.
        const qreal strong = std::max(m_transition.focusAmount(m_nodes[edge.to].object.name),
                                      m_transition.focusAmount(m_nodes[edge.from].object.name));
        const QColor ink = mixed(quiet, strongInk, strong);
        // The line grows from 1.4 at rest to 2 in full focus, with 1.7 halfway.
        QPen pen(ink, 1.4 + (2 - 1.4) * strong, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        // Both strokes rise from the path's end, so the arrow points down into the card's top.
        QPainterPath chevron(end + QPointF(-3.5, -5));
        chevron.lineTo(end);
        chevron.lineTo(end + QPointF(3.5, -5));
        painter.drawPath(chevron);
    }
    for (const Node &node : m_nodes) {
        if (node.rect.intersects(exposed))
            paintNode(painter, node);
    }
}

} // namespace vesk
