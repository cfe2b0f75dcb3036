#pragma once

#include <QAbstractButton>

#include <functional>

namespace vesk {

class PlotStore;

// One page in the plots pane's strip: its thumbnail (drawn by R at
// PlotStore's thumbnailSize, the plot's own proportions) fitted into
// 80 × 58 points on white, its lines kept as dark as drawn, with an
// accent border when selected. Shown, a page without a current thumbnail
// asks for one (`wantThumbnail`) and shows its large picture meanwhile
// when it has one, else a faint tile with its number; a page R could not
// draw says so, and why in its tooltip.
class PlotStripThumbnail : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize size{80, 58};

    PlotStripThumbnail(const PlotStore &store, qint64 page, QWidget *parent = nullptr);

    qint64 page() const { return m_page; }
    // Asked, with the page, when it shows without a current thumbnail.
    void setThumbnailWanted(std::function<void(qint64)> wanted) { m_wantThumbnail = std::move(wanted); }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override { return size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const PlotStore &m_store;
    qint64 m_page;
    std::function<void(qint64)> m_wantThumbnail;
    bool m_selected = false;
};

} // namespace vesk
