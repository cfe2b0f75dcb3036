#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace vesk {

// A text that cannot be selected, wrapped over at most `maximumLines` lines
// (0: no limit) and cut with an ellipsis where it does not fit: at its end,
// or for a single line at its head or middle, so paths keep their file name.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    void setTextFont(const QFont &font);
    // An invalid colour draws with the palette's text colour.
    void setColor(const QColor &color);
    void setMaximumLines(int lines);
    // Where a single line is cut: Qt::ElideLeft, ElideMiddle or ElideRight.
    void setElideMode(Qt::TextElideMode mode);
    void setStrikeOut(bool on);

    // The lines shown at `width`, each already cut to fit.
    QStringList linesForWidth(qreal width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont effectiveFont() const;

    QString m_text;
    QFont m_font;
    QColor m_color;
    int m_maximumLines = 1;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    bool m_strikeOut = false;
};

} // namespace vesk
