#pragma once

#include "R/REnvObject.h"
#include "Views/Navigator/MapNodeSizes.h"
#include "Views/Navigator/ObjectRelations.h"
#include "Views/Navigator/RelationsTransition.h"

#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

namespace vesk {

class RowHoverCards;

class ObjectMenu;
class Workspace;

// The object map's painted content: bands of nodes by derivation step
// ("Sources", "Step 1", …, then "Not connected" with compact nodes) and a
// curve from each shown input to what was made from it. One widget for
// all nodes; only what is in view is painted, and the pointer and clicks
// are matched against the nodes' rectangles.
class WorkspaceMapCanvas : public QWidget {
    Q_OBJECT
public:
    struct Node {
        REnvObject object;
        bool compact = false;
        QRect rect;
        // The ideal size, measured once per rebuild.
        QSize size;
    };
    struct Band {
        QString title;
        QRect titleRect;
        // Indexes into nodes().
        QList<int> nodes;
        int spacing = 8;
        int rowSpacing = 8;
    };
    struct Edge {
        int from = 0;
        int to = 0;
    };

    static constexpr int padding = 14;
    static constexpr int bandGap = 30;
    // Between the rows of a step: room for an edge to pass under a row and
    // turn down into a node of the next, clear of both.
    static constexpr int rowGap = 22;

    explicit WorkspaceMapCanvas(Workspace &workspace, QWidget *parent = nullptr);

    // The graph from the listing and the filter, measured anew.
    void rebuild();
    // Places the bands for a width; the canvas takes the height they need.
    void layOut(int width);
    int contentHeight() const { return m_height; }

    const QList<Node> &nodes() const { return m_nodes; }
    const QList<Band> &bands() const { return m_bands; }
    const QList<Edge> &edges() const { return m_edges; }
    // The edge's curve, round the nodes between its two.
    QPainterPath edgePath(const Edge &edge) const;
    // Where the band's title has its words, which edges go round.
    QRectF titleWords(const Band &band) const;
    // Shown only while no object is connected.
    const std::optional<QRect> &messageRect() const { return m_messageRect; }
    int nodeAt(const QPoint &point) const;
    const ObjectRelations &relations() const { return m_transition.relations(); }
    // Eases nodes and edges from one focus to the next.
    const RelationsTransition &transition() const { return m_transition; }
    // The menu the right button opens on a node.
    ObjectMenu *menuAt(const QPoint &point);
    // The pointer entering the node (-1: none).
    void hoverNode(int index);
    // The hover cards of the nodes.
    RowHoverCards *hoverCards() const { return m_cards; }

    static QString message();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void relationsChanged();
    void paintNode(QPainter &painter, const Node &node) const;

    Workspace &m_workspace;
    QList<Node> m_nodes;
    QHash<QString, int> m_byName;
    QList<Band> m_bands;
    QList<Edge> m_edges;
    std::optional<QRect> m_messageRect;
    int m_height = 0;
    int m_width = 0;
    RelationsTransition m_transition;
    MapNodeSizes m_sizes;
    std::optional<QString> m_hovered;
    QPointer<ObjectMenu> m_menu;
    RowHoverCards *m_cards = nullptr;
};

} // namespace vesk
