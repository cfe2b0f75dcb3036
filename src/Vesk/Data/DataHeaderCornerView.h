#pragma once

#include <QWidget>

namespace vesk {

// The 16 × 52 square above the grid's vertical scroll bar: the header's
// background and its bottom line.
class DataHeaderCornerView : public QWidget {
    Q_OBJECT
public:
    explicit DataHeaderCornerView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vesk
