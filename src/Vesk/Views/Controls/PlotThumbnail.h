#pragma once

#include <QAbstractButton>

#include <functional>

namespace vesk {

class PlotStore;

// The picture of a plot in the console cell that drew it, read from the
// window's plot store: fitted into 240 × 150 points (small plots enlarged),
// and no room at all while the store has no image for the page. A click
// selects the page in the store and calls `showPlots`, which brings the
// pane that shows it forward.
class PlotThumbnail : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal maxWidth = 240;
    static constexpr qreal maxHeight = 150;

    PlotThumbnail(PlotStore &plots, qint64 page, std::function<void()> showPlots, QWidget *parent = nullptr);

    qint64 page() const { return m_page; }
    // The shown size for an image of `size` points.
    static QSizeF fittedSize(QSizeF size);
    // Empty while there is nothing to show.
    QSize shownSize() const;

    QSize sizeHint() const override { return shownSize(); }
    QSize minimumSizeHint() const override { return shownSize(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void open();
    void storeChanged();

    PlotStore &m_plots;
    qint64 m_page;
    std::function<void()> m_showPlots;
    QSize m_shown;
};

} // namespace vesk
