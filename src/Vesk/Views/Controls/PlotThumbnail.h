#pragma once

#include "Panes/PlotStore.h"

#include <QAbstractButton>

#include <functional>

namespace vesk {

// The picture of a plot in the console cell that drew it, read from the
// window's plot store: the page's thumbnail (drawn at PlotStore's
// thumbnailSize) fitted into 240 × 150 points, its lines as dark as drawn;
// where its row has less room it is smaller, of the same shape.
// Shown, a page without a current thumbnail asks for one (`wantThumbnail`)
// and shows its large picture meanwhile, when it has one, or a plain card
// with its number; a page R could not draw says so. Every picture takes
// the thumbnail's room, so a page's row keeps its height as its picture
// comes. A page no longer in the store takes no room. A click selects the
// page in the store and calls `showPlots`, which brings the pane that
// shows it forward.
class PlotThumbnail : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal maxWidth = 240;
    static constexpr qreal maxHeight = 150;
    // The narrowest it is drawn, however little room its row has.
    static constexpr int minWidth = 60;

    PlotThumbnail(PlotStore &plots, qint64 page, std::function<void()> showPlots, QWidget *parent = nullptr);

    qint64 page() const { return m_page; }
    // Asked, with the page, when it shows without a current thumbnail.
    void setThumbnailWanted(std::function<void(qint64)> wanted) { m_wantThumbnail = std::move(wanted); }
    // The shown size for an image of `size` points.
    static QSizeF fittedSize(QSizeF size);
    // The room every page's picture takes: its thumbnail's, fitted.
    static QSizeF room() { return fittedSize(PlotStore::thumbnailSize); }
    // Its size where there is room; empty while there is nothing to show.
    QSize shownSize() const;

    QSize sizeHint() const override { return shownSize(); }
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return !m_shown.isEmpty(); }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void open();
    void storeChanged();

    PlotStore &m_plots;
    qint64 m_page;
    std::function<void()> m_showPlots;
    std::function<void(qint64)> m_wantThumbnail;
    QSize m_shown;
};

} // namespace vesk
