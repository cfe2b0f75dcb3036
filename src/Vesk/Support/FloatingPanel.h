#pragma once

#include <QWidget>

class QBitmap;
class QPainter;

namespace vesk {

// What the floating panels (completion, signature, hover) share: top-level
// windows that never take the focus or activate, kept above the presenting
// editor's window as its transient children, with a rounded face and a
// hairline edge and cut to that shape. ToolTip windows float on X11 and
// Wayland alike; a Tool window would become an ordinary window that a
// Wayland compositor places where it likes.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr Qt::WindowFlags flags =
        Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;

    // Set where the rounded rectangle of `size` with corners of `radius`
    // covers, without antialiasing.
    static QBitmap roundedMask(const QSize &size, qreal radius);

protected:
    // `radius` is the corners'; `extraFlags` join the panel's own.
    explicit FloatingPanel(qreal radius, Qt::WindowFlags extraFlags = {});

    // Makes `parent`'s window the panel's transient parent, again whenever
    // an editor of another window presents it.
    void attach(const QWidget *parent);
    // The face and its edge; a panel that paints more paints this first.
    void paintFace(QPainter &painter) const;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal m_radius;
};

} // namespace vesk
