#pragma once

#include <QAbstractButton>
#include <QImage>

namespace vesk {

// One page in the plots pane's strip: its image fitted into 80 × 58 points
// on white (a faint tile without an image), with an accent border when
// selected.
class PlotStripThumbnail : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize size{80, 58};

    PlotStripThumbnail(qint64 page, QWidget *parent = nullptr);

    qint64 page() const { return m_page; }
    void setImage(const QImage &image);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override { return size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_page;
    QImage m_image;
    bool m_selected = false;
};

} // namespace vesk
