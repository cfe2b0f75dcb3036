#pragma once

#include <QAbstractButton>

namespace vesk {

class PlotStore;

// One page in the plots pane's strip: its image, scaled by the store,
// fitted into 80 × 58 points on white (a faint tile without an image),
// with an accent border when selected. Its lines are as dark as the
// console's thumbnails, about three times larger, show them.
class PlotStripThumbnail : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize size{80, 58};

    PlotStripThumbnail(const PlotStore &store, qint64 page, QWidget *parent = nullptr);

    qint64 page() const { return m_page; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override { return size; }

    // `larger`, a picture about three times `pixels` that keeps its lines'
    // ink, brought to `pixels` with each block its darkest: a line keeps
    // the darkness it has there instead of fading by the further cut.
    static QImage keepingLines(const QImage &larger, QSize pixels);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const PlotStore &m_store;
    qint64 m_page;
    bool m_selected = false;
};

} // namespace vesk
