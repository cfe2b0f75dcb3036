/*
 * Draws an object's name between its sources on the left and its dependants on the right, joined
 * by curves. The constructor builds the nodes once from the given names, and refresh() updates
 * only their symbols and tooltips when the environment listing changes. connectors() works out the
 * curve ends from the current node positions at each paint, so no coordinates are stored. A click
 * dismisses the card before it opens or runs the name in the workspace.
 */
#include "Views/Hover/LineageGraph.h"

#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "R/REnvObject.h"
#include "R/RLiteral.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Hover/LineageNode.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Linear search by exact name, null for a missing workspace or name. Callers use the pointer at
// once and don't keep it, since the listing can change.
const REnvObject *lookUp(const Workspace *workspace, const QString &name)
{
    if (!workspace)
        return nullptr;
    for (const REnvObject &object : workspace->environment().objects())
        if (object.name == name)
            return &object;
    return nullptr;
}

QLabel *note(const QString &text, QWidget *parent, bool tertiary)
{
    auto *label = new QLabel(text, parent);
    label->setFont(SystemFonts::system(10.5));
    label->setTextFormat(Qt::PlainText);
    WidgetInk::setTextColor(label, tertiary ? SystemColors::tertiaryLabel(label->palette())
                                            : SystemColors::secondaryLabel(label->palette()));
    return label;
}

} // namespace

LineageGraph::LineageGraph(Workspace &workspace, const QString &name, const QStringList &from,
                           const QStringList &usedBy, std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), m_workspace(&workspace), m_name(name), m_from(from), m_usedBy(usedBy),
      m_dismiss(std::move(dismiss))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    QLabel *title = note(tr("Connections"), this, false);
    title->setFont(SystemFonts::system(10.5, QFont::DemiBold));
    stack->addWidget(title);

    // Set before the columns are made, because column() and makeNode() use it as the parent.
    m_row = new QWidget(this);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 4, 0, 4);
    // The curves run through these gaps, from the edge of one node to the edge of the next.
    row->setSpacing(28);
    row->addStretch(1);
    row->addWidget(column(m_from, QStringLiteral("in")), 0, Qt::AlignVCenter);
    row->addWidget(makeNode(m_name, QStringLiteral("center"), true), 0, Qt::AlignVCenter);
    row->addWidget(column(m_usedBy, QStringLiteral("out")), 0, Qt::AlignVCenter);
    row->addStretch(1);
    stack->addWidget(m_row);

    // Gives the new nodes their first symbols and tooltips; the connection below covers later
    // changes.
    refresh();
    connect(&workspace.environment(), &EnvironmentListing::environmentChanged, this, &LineageGraph::refresh);
}

QString LineageGraph::moreText(qsizetype hidden)
{
    return tr("+%1 more").arg(hidden);
}

QString LineageGraph::tooltip(const REnvObject *object, const QString &name)
{
    if (!object)
        return name;
    // The first class wins over the type: an object with the classes tbl_df and data.frame shows
    // tbl_df, and one without a class shows its type.
    QString text = !object->classes.isEmpty() ? object->classes.first() : object->type.value_or(QString());
    if (const std::optional<QString> dimensions = object->dimensionText())
        text += QStringLiteral(" \u00b7 ") + *dimensions;
    return text;
}

QWidget *LineageGraph::column(const QStringList &names, const QString &role)
{
    auto *holder = new QWidget(m_row);
    holder->setMinimumWidth(60);
    auto *stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    // Both columns line their nodes up towards the object in the middle.
    const Qt::Alignment side = role == QLatin1String("in") ? Qt::AlignRight : Qt::AlignLeft;
    if (names.isEmpty()) {
        QLabel *empty = note(role == QLatin1String("in") ? tr("source") : tr("not used yet"), holder, true);
        m_notes.append(empty);
        stack->addWidget(empty, 0, Qt::AlignHCenter);
        return holder;
    }
    for (qsizetype i = 0; i < names.size() && i < shownPerSide; ++i)
        stack->addWidget(makeNode(names[i], role, false), 0, side);
    // With nine names, the loop makes nodes for the first six and this note reads "+3 more".
    if (names.size() > shownPerSide) {
        QLabel *more = note(moreText(names.size() - shownPerSide), holder, false);
        m_notes.append(more);
        stack->addWidget(more, 0, side);
    }
    return holder;
}

// A side node starts as a child of the row and moves into its column's holder when added to that
// layout. Its own position is then relative to the holder, which is why connectors() maps it to
// the graph.
LineageNode *LineageGraph::makeNode(const QString &name, const QString &role, bool prominent)
{
    auto *made = new LineageNode(name, role, prominent, m_row);
    m_nodes.append(made);
    connect(made, &QAbstractButton::clicked, this, [this, name] { clicked(name); });
    return made;
}

void LineageGraph::refresh()
{
    for (LineageNode *node : std::as_const(m_nodes)) {
        const REnvObject *object = lookUp(m_workspace, node->name());
        // A name that isn't listed keeps its node, with the cube symbol and the bare name as its
        // tooltip.
        node->setSymbol(object ? object->symbol() : QStringLiteral("cube"));
        node->setToolTip(tooltip(object, node->name()));
    }
}

void LineageGraph::clicked(const QString &name)
{
    // The card goes first, and this graph with it: what the click does
    // runs on copies.
    const QPointer<Workspace> workspace = m_workspace;
    const REnvObject *object = lookUp(workspace, name);
    // Decided before the dismissal, so the object pointer isn't needed afterwards. A name that
    // isn't listed counts as not opening and is run at the console.
    const bool opens = object && (object->kind == REnvObject::Kind::Data || object->kind == REnvObject::Kind::List);
    if (m_dismiss) {
        // If dismissing destroys the graph, the member goes with it; the local copy keeps the
        // function alive while it runs.
        const std::function<void()> dismiss = m_dismiss;
        dismiss();
    }
    // Dismissing can run other code, so the guarded pointer is tested again here.
    if (!workspace)
        return;
    // The name as R source, so that `my data` parses and a-b is not a - b;
    // the same expression as the navigator's, so an open tab is selected.
    if (opens)
        workspace->documents().openData(RLiteral::name(name), name);
    else
        workspace->run(RLiteral::name(name), ExecOrigin::console(), std::nullopt, 1);
}

QList<LineageNode *> LineageGraph::nodes() const
{
    return m_nodes;
}

// The role is part of the key, so a name that is both source and dependant has two distinct nodes,
// such as in:df and out:df.
LineageNode *LineageGraph::node(const QString &key) const
{
    for (LineageNode *node : m_nodes)
        if (node->key() == key)
            return node;
    return nullptr;
}

QStringList LineageGraph::notes() const
{
    QStringList out;
    for (const QLabel *label : m_notes)
        out.append(label->text());
    return out;
}

QList<LineageGraph::Connector> LineageGraph::connectors() const
{
    QList<Connector> out;
    const LineageNode *center = node(QStringLiteral("center:") + m_name);
    // isVisibleTo() ignores whether the graph itself is on screen, so the connectors can be read
    // before it is shown.
    if (!center || !center->isVisibleTo(this))
        return out;
    const QRectF c(center->mapTo(this, QPoint(0, 0)), QSizeF(center->size()));
    // QRectF's right() is x plus width, without QRect's minus one: a node at 10 that is 50 wide
    // ends at 60, so the curve meets its edge.
    auto rectOf = [this](const LineageNode *node) { return QRectF(node->mapTo(this, QPoint(0, 0)), QSizeF(node->size())); };
    // Only the nodes shown: a name past the sixth has no node and no curve.
    for (const LineageNode *node : m_nodes) {
        if (node->role() == QLatin1String("in")) {
            const QRectF r = rectOf(node);
            out.append({QPointF(r.right(), r.center().y()), QPointF(c.left(), c.center().y())});
        }
    }
    for (const LineageNode *node : m_nodes) {
        if (node->role() == QLatin1String("out")) {
            const QRectF r = rectOf(node);
            out.append({QPointF(c.right(), c.center().y()), QPointF(r.left(), r.center().y())});
        }
    }
    return out;
}

void LineageGraph::paintEvent(QPaintEvent *)
{
    // The curves are painted on the graph itself and so lie beneath its child widgets.
    const QList<Connector> lines = connectors();
    if (lines.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor ink = SystemColors::accent(palette());
    ink.setAlphaF(0.55f);
    painter.setPen(QPen(ink, 1.5));
    painter.setBrush(Qt::NoBrush);
    for (const Connector &line : lines) {
        // Leaves and enters horizontally.
        const qreal d = (line.end.x() - line.start.x()) * 0.55;
        QPainterPath curve(line.start);
        // Each control point keeps the height of its own end. From (60, 20) to (100, 60), d is 22
        // and the control points are (82, 20) and (78, 60).
        curve.cubicTo(QPointF(line.start.x() + d, line.start.y()), QPointF(line.end.x() - d, line.end.y()), line.end);
        painter.drawPath(curve);
    }
}

} // namespace vesk
