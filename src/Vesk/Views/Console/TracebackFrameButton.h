#pragma once

#include "R/RFrame.h"

#include <QAbstractButton>

namespace vesk {

// One frame of an error's traceback: its number, its call on one line and,
// when R knows them, the file's name and line in the accent colour. It can
// be pressed only when the frame has a file.
class TracebackFrameButton : public QAbstractButton {
    Q_OBJECT
public:
    TracebackFrameButton(int number, const RFrame &frame, qreal fontSize, QWidget *parent = nullptr);

    const RFrame &frame() const { return m_frame; }
    // "analysis.R:12" when the frame has a file and a line.
    static std::optional<QString> location(const RFrame &frame);

    // The row's inks over the error card's tint of `palette`: the active
    // colours whether or not the frame can be pressed, each readable at
    // 4.5 : 1.
    struct Inks {
        QColor background;
        QColor number;
        QColor call;
        QColor location;
    };
    static Inks inks(const QPalette &palette);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_number;
    RFrame m_frame;
    QFont m_font;
};

} // namespace vesk
