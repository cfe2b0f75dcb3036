#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <functional>

namespace vesk {

// One symbol drawn in a colour taken from the palette it paints with, so it
// follows a switch of appearance.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    using Ink = std::function<QColor(const QPalette &)>;

    SymbolView(const QString &name, qreal points, Ink ink, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    void setName(const QString &name);
    void setInk(Ink ink);
    QColor color() const { return m_ink(palette()); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_points;
    Ink m_ink;
};

} // namespace vesk
