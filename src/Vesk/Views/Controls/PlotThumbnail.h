#pragma once

#include <QAbstractButton>

namespace vesk {

class Workspace;

// The picture of a plot in the console cell that drew it, read from the
// window's plot store: fitted into 240 × 150 points (small plots enlarged),
// and no room at all while the store has no image for the page. A click
// opens the page in the inspector's Plots tab.
class PlotThumbnail : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal maxWidth = 240;
    static constexpr qreal maxHeight = 150;

    PlotThumbnail(Workspace &workspace, qint64 page, QWidget *parent = nullptr);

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

    Workspace &m_workspace;
    qint64 m_page;
    QSize m_shown;
};

} // namespace vesk
