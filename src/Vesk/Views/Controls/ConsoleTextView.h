#pragma once

#include "Support/StyledText.h"

#include <QTextEdit>

namespace vesk {

// The text of one console item: styled runs that can be selected and
// copied (not edited), wrapped at the width the view is given and exactly
// as tall as its text. It has no frame, scroll bars, background or context
// menu of its own (the row's menu applies), and passes the wheel on to the
// transcript.
class ConsoleTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit ConsoleTextView(QWidget *parent = nullptr);

    // Replaces the text; `font` is the font of empty text.
    void setStyledText(const StyledText &text, const QFont &font);
    // Eight columns of `font`: where the text's tabs stop.
    static qreal tabStopDistance(const QFont &font);
    // The text without its styling.
    QString plainText() const;
    void setSelectable(bool selectable);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vesk
