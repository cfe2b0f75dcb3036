#pragma once

#include <QAbstractButton>

namespace vesk {

class PlotStore;

// One page in the plots pane's strip: its image, scaled by the store,
// fitted into 80 × 58 points on white (a faint tile without an image),
// with an accent border when selected.
class PlotStripThumbnail : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize size{80, 58};

    PlotStripThumbnail(const PlotStore &store, qint64 page, QWidget *parent = nullptr);

    qint64 page() const { return m_page; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override { return size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const PlotStore &m_store;
    qint64 m_page;
    bool m_selected = false;
};

} // namespace vesk
