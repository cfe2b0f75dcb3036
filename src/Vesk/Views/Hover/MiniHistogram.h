#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

namespace vesk {

// A row of bottom-aligned bars drawn from a list of numbers, filling the
// space it is given: a column's distribution on a hover card.
class MiniHistogram : public QWidget {
    Q_OBJECT

public:
    explicit MiniHistogram(QList<double> values, QWidget *parent = nullptr);

    const QList<double> &values() const { return m_values; }
    // The bars within `size`, left to right: scaled to the largest value
    // (never below 1), 1 apart, each at least 1 wide and 1 high.
    static QList<QRectF> bars(const QList<double> &values, QSizeF size);

    QSize sizeHint() const override { return {352, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_values;
};

} // namespace vesk
