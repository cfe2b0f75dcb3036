#pragma once

#include <QAbstractButton>
#include <QString>

namespace vesk {

// One name of the lineage graph: a flat capsule with the object's symbol and
// its name, the object itself in the accent colour. It keeps its natural
// size; the graph decides what a click does.
class LineageNode : public QAbstractButton {
    Q_OBJECT
public:
    LineageNode(const QString &name, const QString &role, bool prominent, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    const QString &role() const { return m_role; }
    // The role, a colon and the name: "in:df".
    QString key() const { return m_role + u':' + m_name; }
    const QString &symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QString m_role;
    bool m_prominent;
    QString m_symbol = QStringLiteral("cube");
};

} // namespace vesk
