#pragma once

#include "R/RFrame.h"

#include <QAbstractButton>

namespace vesk {

// One frame of the debug navigator's call stack: its index in a small
// box (white on the accent colour, on a tinted row, for the frame whose
// variables show), its call, and ":" with the line where that frame is
// paused when it has one. Clicked as a whole.
class DebugFrameRow : public QAbstractButton {
    Q_OBJECT
public:
    DebugFrameRow(const RFrame &frame, int index, bool highlighted, QWidget *parent = nullptr);

    const RFrame &frame() const { return m_frame; }
    int index() const { return m_index; }
    bool isHighlighted() const { return m_highlighted; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RFrame m_frame;
    int m_index = 0;
    bool m_highlighted = false;
};

} // namespace vesk
