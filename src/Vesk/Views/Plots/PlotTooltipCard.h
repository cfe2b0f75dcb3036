#pragma once

#include "Plots/PlotGeometry.h"

#include <QWidget>

namespace vesk {

// A hovered point's or bar's tooltip over the plot: a one-line title and
// its labelled values, on the light call-out backing.
class PlotTooltipCard : public QWidget {
    Q_OBJECT
public:
    explicit PlotTooltipCard(QWidget *parent = nullptr);

    void setTooltip(const PlotGeometry::Tooltip &tooltip);
    const PlotGeometry::Tooltip &tooltip() const { return m_tooltip; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PlotGeometry::Tooltip m_tooltip;
};

} // namespace vesk
