#pragma once

#include <QList>
#include <QLineF>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace vesk {

class LineageNode;
class Workspace;
struct REnvObject;

// Where an object came from and what was made of it, in three columns:
// its sources, the object itself, its dependants, joined by curves. Each
// name is a button that closes the card and opens or prints the object;
// icons, tooltips and clicks follow the workspace's latest listing.
class LineageGraph : public QWidget {
    Q_OBJECT
public:
    static constexpr int shownPerSide = 6;

    LineageGraph(Workspace &workspace, const QString &name, const QStringList &from, const QStringList &usedBy,
                 std::function<void()> dismiss, QWidget *parent = nullptr);

    // "+3 more".
    static QString moreText(qsizetype hidden);
    // "data.frame · 150 × 5", the class alone, or the name for an object
    // that is not in the listing.
    static QString tooltip(const REnvObject *object, const QString &name);

    // The nodes shown, by key ("in:df", "center:m", "out:fit").
    QList<LineageNode *> nodes() const;
    LineageNode *node(const QString &key) const;
    // The texts of the columns other than nodes: "source", "not used yet",
    // "+N more".
    QStringList notes() const;
    // Each connector from its start to its end, in the graph's coordinates,
    // from the nodes' geometries after layout.
    struct Connector {
        QPointF start;
        QPointF end;
    };
    QList<Connector> connectors() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *column(const QStringList &names, const QString &role);
    LineageNode *makeNode(const QString &name, const QString &role, bool prominent);
    void refresh();
    void clicked(const QString &name);

    QPointer<Workspace> m_workspace;
    QString m_name;
    QStringList m_from;
    QStringList m_usedBy;
    std::function<void()> m_dismiss;
    QList<LineageNode *> m_nodes;
    QList<QLabel *> m_notes;
    QWidget *m_row = nullptr;
};

} // namespace vesk
