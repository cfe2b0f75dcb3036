#pragma once

#include "Plots/PlotGeometry.h"

#include <QWidget>

namespace vesk {

// The pointer's x and y values in a capsule over the plot.
class PlotReadoutBadge : public QWidget {
    Q_OBJECT
public:
    explicit PlotReadoutBadge(QWidget *parent = nullptr);

    void setReadout(const PlotGeometry::Readout &readout);
    const PlotGeometry::Readout &readout() const { return m_readout; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<std::pair<QString, QString>> pairs() const;

    PlotGeometry::Readout m_readout;
};

} // namespace vesk
