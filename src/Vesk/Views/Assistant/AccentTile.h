#pragma once

#include <QWidget>

namespace vesk {

// A square behind an agent's symbol: the accent colour at a faint alpha,
// with rounded corners.
class AccentTile : public QWidget {
public:
    AccentTile(int side, qreal radius, float alpha, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    float m_alpha;
};

} // namespace vesk
