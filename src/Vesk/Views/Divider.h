#pragma once

#include <QWidget>

namespace vesk {

// A hairline between two areas, in the separator colour at an opacity:
// across, or upright between areas side by side.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(qreal opacity = 1, QWidget *parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_opacity;
};

} // namespace vesk
