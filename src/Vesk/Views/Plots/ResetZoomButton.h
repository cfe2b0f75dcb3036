#pragma once

#include <QPushButton>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace vesk {

// "Reset Zoom" over a zoomed plot, bordered and light in any appearance.
// It fades in and out rather than popping.
class ResetZoomButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int fadeMs = 200;

    explicit ResetZoomButton(QWidget *parent = nullptr);

    // Shown at once and faded in; faded out and then hidden.
    void setPresent(bool present);
    bool isPresent() const { return m_present; }

private:
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QPropertyAnimation *m_fade = nullptr;
    bool m_present = false;
};

} // namespace vesk
