#pragma once

#include <QWidget>

class QHBoxLayout;

namespace vesk {

// A row of small controls on a painted capsule: the plots pane's pager and
// its actions.
class PlotCapsule : public QWidget {
    Q_OBJECT
public:
    explicit PlotCapsule(QWidget *parent = nullptr);

    void add(QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_row = nullptr;
};

} // namespace vesk
