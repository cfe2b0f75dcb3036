#pragma once

#include <QImage>
#include <QPoint>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace vesk {

// One plot page's image as a card: fitted with its proportions into the
// room inside the card's margins, on white, clipped to a rounded
// rectangle with a faint border and a soft shadow. Dragging the image out
// hands over the page's file and the image.
class PlotCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 12;

    PlotCard(qint64 page, QWidget *parent = nullptr);

    qint64 page() const { return m_page; }
    const QImage &image() const { return m_image; }
    // A new drawing of the same page keeps the card.
    void setImage(const QImage &image, const QUrl &file);
    // Where the fitted image lies.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    qint64 m_page;
    QImage m_image;
    QUrl m_file;
    std::optional<QPoint> m_pressAt;
};

} // namespace vesk
