#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <optional>

class QFontMetricsF;

namespace vesk {

class EditorSession;
class EditorTheme;
class VeskTextView;

// The ruler at the left edge of a script editor: the number of every
// visible line (a wrapped line once, on its first row), the caret's lines
// highlighted, a red tab on breakpoint lines that a click toggles, a green
// arrow on the debugger's line and an orange warning sign with a tooltip on
// lines with a syntax diagnostic. It keeps no editor state: everything is
// read from its session when it paints. It sits in the text view's left
// viewport margin.
class LineNumberGutter : public QWidget {
    Q_OBJECT

public:
    LineNumberGutter(VeskTextView *textView, EditorSession *session);

    void detachSession() { m_session = nullptr; }
    // The width the numbers need: as many digit widths as the line count
    // has digits (at least 2), plus the insets.
    int thickness() const { return m_thickness; }
    // Recomputes the width; it changes only when it moves by more than half
    // a point, so typing does not re-tile the editor.
    void updateThickness();
    // The width again and a repaint: after the line count or the marks
    // changed.
    void refresh();
    // The insets left and right of the numbers.
    qreal leftInset() const;
    qreal rightInset() const;

    // A line's row: its number's band, level with the line's first row.
    struct Row {
        qint64 line;
        QRectF rect;
    };
    // The rows that meet the band, top to bottom.
    QList<Row> rows(qreal top, qreal bottom) const;

signals:
    void thicknessChanged(int thickness);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The 0-based line beside a point of the gutter's own.
    std::optional<qint64> lineAt(QPointF position) const;
    void drawRow(QPainter &painter, qint64 line, const QRectF &row, bool current, const EditorTheme &theme,
                 const QFontMetricsF &metrics);
    void drawDebugArrow(QPainter &painter, const QRectF &row);
    void drawWarning(QPainter &painter, const QRectF &row, qreal fontSize);

    VeskTextView *m_textView;
    EditorSession *m_session;
    int m_thickness = 0;
    // The width of a digit in the gutter font of this size.
    qreal m_digitWidth = 0;
    qreal m_digitFontSize = 0;
    // The numbers drawn lately, laid out for the gutter font.
    QHash<qint64, QStaticText> m_numbers;
    // The digits and the insets' font size the thickness was measured for.
    int m_digits = 0;
    qreal m_insetFontSize = 0;
};

} // namespace vesk
