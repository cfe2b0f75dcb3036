#pragma once

#include <QAbstractButton>

#include <functional>

namespace vesk {

class PlotStore;

// The picture of a plot in the console cell that drew it, read from the
// window's plot store: fitted into 240 × 150 points (small plots enlarged).
// A page R has recorded but not drawn yet (one a loop passed over) shows
// as a plain card with its number, of the shape R will draw it at, until
// it is; a page no longer in the store takes no room. A click selects the page in the store and calls
// `showPlots`, which brings the pane that shows it forward, and so has it
// drawn.
class PlotThumbnail : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal maxWidth = 240;
    static constexpr qreal maxHeight = 150;

    PlotThumbnail(PlotStore &plots, qint64 page, std::function<void()> showPlots, QWidget *parent = nullptr);

    qint64 page() const { return m_page; }
    // The shown size for an image of `size` points.
    static QSizeF fittedSize(QSizeF size);
    // The room of a page with no picture yet in `plots`.
    static QSizeF placeholderSize(const PlotStore &plots);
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
