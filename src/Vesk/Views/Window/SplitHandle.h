#pragma once

#include <QWidget>

#include <optional>

namespace vesk {

// The grip over the editor and console divider: a transparent strip nine
// pixels tall that shows the row-resize pointer, reports drags of at least
// a pixel in its parent's coordinates, and double-clicks.
class SplitHandle : public QWidget {
    Q_OBJECT
public:
    static constexpr int gripHeight = 9;

    explicit SplitHandle(QWidget *parent = nullptr);

signals:
    // The pointer's height in the parent widget while dragging.
    void dragged(int y);
    void dragEnded();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    std::optional<QPoint> m_pressedAt;
    bool m_dragging = false;
};

} // namespace vesk
