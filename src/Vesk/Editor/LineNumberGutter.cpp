/*
 * Paints and sizes the strip of line numbers, and turns clicks and hovers on it into breakpoint
 * toggles and tooltips. Painting and tooltips share rows(), which shifts the text view's block
 * rectangles into the gutter's own coordinates; a click goes the other way, through lineAt().
 * Blocks count from 0, while the drawn numbers, the marks and the breakpoint hook count from 1, so
 * 1 is added wherever a row meets one of them. The session pointer becomes null on detaching, and
 * from then on only the background is painted.
 */
#include "Editor/LineNumberGutter.h"

#include "Editor/EditorSession.h"
#include "Editor/EditorTheme.h"
#include "Editor/VeskTextView.h"
#include "Support/SystemColors.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QTextBlock>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Zero and other values below 10 skip the loop and count as one digit. 1234 goes to 123, 12 and 1,
// which makes 4.
int digits(qint64 value)
{
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

} // namespace

LineNumberGutter::LineNumberGutter(VeskTextView *textView, EditorSession *session)
    : QWidget(textView), m_textView(textView), m_session(session)
{
    setCursor(Qt::ArrowCursor);
    setAccessibleName(QStringLiteral("Line numbers"));
    // Qt no longer clears the widget before painting, so paintEvent() has to fill the whole dirty
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Nothing can be connected to thicknessChanged() yet, so the creator has to read this first
    // width from thickness().
    updateThickness();
}

// Rounded to whole units: a font size of 13 gives 15.6, so 16 here, and 10.4, so 10, on the right.
// The debug arrow and the warning sign are sized to stay inside this inset.
qreal LineNumberGutter::leftInset() const
{
    return m_session ? std::round(m_session->theme().fontSize() * 1.2) : 0;
}

qreal LineNumberGutter::rightInset() const
{
    return m_session ? std::round(m_session->theme().fontSize() * 0.8) : 0;
}

void LineNumberGutter::updateThickness()
{
    if (!m_session)
        return;
    const EditorTheme &theme = m_session->theme();
    const int count = std::max(2, digits(m_session->mirror().model().lineCount()));
    // Measured again only when the number of digits or the font changes:
    // most keystrokes change neither.
    if (count == m_digits && m_digitFontSize == theme.gutterFontSize() && m_insetFontSize == theme.fontSize())
        return;
    m_digits = count;
    m_insetFontSize = theme.fontSize();
    if (m_digitFontSize != theme.gutterFontSize()) {
        m_digitFontSize = theme.gutterFontSize();
        // The laid-out numbers hold glyphs of the old font size, so they go together with the old
        // digit width.
        m_numbers.clear();
        m_digitWidth = QFontMetricsF(theme.gutterFont()).horizontalAdvance(QLatin1Char('8'));
    }
    // With digits 7.2 wide, three of them and insets of 16 and 10, 47.6 is rounded up to 48.
    const int thickness = int(std::ceil(m_digitWidth * count + leftInset() + rightInset()));
    // Both widths are whole numbers, so a difference of 1 is the smallest that passes. The stored
    // width starts at 0, which lets the first measurement through.
    if (std::abs(thickness - m_thickness) > 0.5) {
        m_thickness = thickness;
        emit thicknessChanged(thickness);
    }
}

void LineNumberGutter::refresh()
{
    updateThickness();
    update();
}

QList<LineNumberGutter::Row> LineNumberGutter::rows(qreal top, qreal bottom) const
{
    QList<Row> out;
    if (!m_session)
        return out;
    const qreal lineHeight = m_session->theme().lineHeight();
    // The gutter's top is level with the text view's viewport.
    const qreal shift = m_textView->viewport()->geometry().top() - geometry().top();
    for (const VeskTextView::BlockRect &shown : m_textView->blockRectsIn(top - shift, bottom - shift)) {
        // One line height, not the block's: a wrapped line keeps its number beside its first row.
        const QRectF row(0, shown.rect.top() + shift, width(), lineHeight);
        // A wrapped block can meet the band with its later rows only: at top 100 with rows of 20,
        // its number's row ends at 120 and misses a band from 130 to 140. Both comparisons include
        // the edges, so a band of no height, as the tooltip asks for, still finds its row.
        if (row.bottom() >= top && row.top() <= bottom)
            out.append({shown.block.blockNumber(), row});
    }
    return out;
}

void LineNumberGutter::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRectF dirty = QRectF(event->rect()).intersected(rect());
    // Filled before the session is tested, because a detached gutter must still cover its area.
    painter.fillRect(dirty, EditorTheme::background(palette()));
    if (!m_session)
        return;
    const EditorTheme &theme = m_session->theme();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(theme.gutterFont());
    const QFontMetricsF metrics(theme.gutterFont());
    const RLineRange selected = m_session->selectedLines();
    // Only the rows in the dirty band: typing repaints one.
    for (const Row &row : rows(dirty.top(), dirty.bottom()))
        drawRow(painter, row.line + 1, row.rect, selected.contains(row.line), theme, metrics);
}

// Expects `line` counted from 1 and the gutter font already set on the painter. The tab and the
// number are drawn first, then at most one sign in the left inset.
void LineNumberGutter::drawRow(QPainter &painter, qint64 line, const QRectF &row, bool current,
                               const EditorTheme &theme, const QFontMetricsF &metrics)
{
    const QPalette &colors = palette();
    const qreal left = leftInset();
    const qreal right = rightInset();
    const qreal w = width();
    QColor numberColor;
    if (m_session->marks().breakpoints().contains(int(line))) {
        QPainterPath tab;
        // With a width of 48 and a left inset of 16, the tab runs from 12 to 45. The 1 left free
        // above and below keeps tabs on neighbouring lines apart.
        tab.addRoundedRect(QRectF(left - 4, row.top() + 1, w - left + 1, row.height() - 2), 4, 4);
        painter.fillPath(tab, SystemColors::red(colors));
        numberColor = Qt::white;
    } else {
        numberColor = current ? EditorTheme::gutterCurrentNumber(colors) : EditorTheme::gutterNumber(colors);
    }
    // Laid out once for each number: a repaint of the whole view (a line
    // that wraps onto a new row) draws every row's number again.
    if (m_numbers.size() > 1024)
        m_numbers.clear();
    auto laidOut = m_numbers.find(line);
    if (laidOut == m_numbers.end()) {
        QStaticText text(QString::number(line));
        text.setTextFormat(Qt::PlainText);
        // Prepared with the gutter font so that size() below measures the number in it. The colour
        // is not part of the layout but comes from the pen, so one entry serves every state of the
        // line.
        text.prepare(QTransform(), painter.font());
        laidOut = m_numbers.insert(line, text);
    }
    painter.setPen(numberColor);
    // Right-aligned, on the text's baseline: a static text is placed by its
    // top, an ascent above the baseline.
    painter.drawStaticText(QPointF(w - right - laidOut->size().width(),
                                   row.top() + theme.baselineOffset() - metrics.ascent()),
                           *laidOut);
    // Both signs use the same inset, so the debugger's line shows its arrow even when it also has
    // a diagnostic.
    if (m_session->marks().debugLine() == line)
        drawDebugArrow(painter, row);
    else if (m_session->marks().diagnostics().contains(line))
        drawWarning(painter, row, theme.fontSize());
}

void LineNumberGutter::drawDebugArrow(QPainter &painter, const QRectF &row)
{
    const qreal a = std::min<qreal>(12, row.height() - 4);
    // The arrow starts at 3 and is at most the inset less 4 long, so its tip ends before the
    // numbers' column. With a row of 20 and an inset of 16, it is 12 high and 12 long, with its
    // tip at 15.
    const qreal l = std::min(a * 1.05, leftInset() - 4);
    const qreal m = row.center().y();
    QPainterPath arrow(QPointF(3, m - a / 2));
    arrow.lineTo(3 + 0.55 * l, m - a / 2);
    arrow.lineTo(3 + l, m);
    arrow.lineTo(3 + 0.55 * l, m + a / 2);
    arrow.lineTo(3, m + a / 2);
    arrow.closeSubpath();
    painter.fillPath(arrow, SystemColors::green(palette()));
}

void LineNumberGutter::drawWarning(QPainter &painter, const QRectF &row, qreal fontSize)
{
    // A filled warning triangle with the mark cut out, centred in the left
    // inset and on the row.
    const qreal size = std::round(fontSize * 0.75);
    const qreal x = std::round((leftInset() - size) * 0.5);
    const qreal y = std::round(row.center().y() - size * 0.5);
    const QRectF box(x, y, size, size);
    QPainterPath triangle(QPointF(box.center().x(), box.top()));
    triangle.lineTo(box.right(), box.bottom());
    triangle.lineTo(box.left(), box.bottom());
    triangle.closeSubpath();
    const qreal stroke = std::max<qreal>(1, size / 7);
    QPainterPath mark;
    mark.addRoundedRect(QRectF(box.center().x() - stroke / 2, box.top() + size * 0.35, stroke, size * 0.33),
                        stroke / 2, stroke / 2);
    mark.addEllipse(QPointF(box.center().x(), box.bottom() - size * 0.16), stroke * 0.6, stroke * 0.6);
    // The mark is a hole in the path, not a second colour, so the gutter's background shows
    // through it.
    painter.fillPath(triangle.subtracted(mark), SystemColors::orange(palette()));
}

void LineNumberGutter::mousePressEvent(QMouseEvent *event)
{
    // Accepted even when no line is hit, so the press does not go on to the text view, the
    // gutter's parent.
    event->accept();
    if (!m_session)
        return;
    const std::optional<qint64> line = lineAt(event->position());
    if (line && m_session->hooks().onToggleBreakpoint)
        m_session->hooks().onToggleBreakpoint(int(*line + 1));
}

std::optional<qint64> LineNumberGutter::lineAt(QPointF position) const
{
    const qreal y = m_textView->viewport()->mapFromGlobal(mapToGlobal(position)).y();
    // cursorForPosition() gives the nearest text, so a point below the last line still yields the
    // last block. The test against the block's rectangle turns that into no line. The whole block
    // counts here, so a click beside any row of a wrapped line finds it.
    const QTextBlock block = m_textView->cursorForPosition(QPoint(0, int(y))).block();
    if (!block.isValid())
        return std::nullopt;
    const QRectF rect = m_textView->blockRect(block);
    if (y >= rect.top() && y < rect.bottom())
        return block.blockNumber();
    return std::nullopt;
}

bool LineNumberGutter::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Without a session rows() is empty, so the marks are not touched.
        for (const Row &row : rows(help->pos().y(), help->pos().y())) {
            const auto message = m_session->marks().diagnostics().find(row.line + 1);
            if (row.rect.contains(help->pos()) && message != m_session->marks().diagnostics().end()) {
                // Given the row's rectangle, Qt hides the tip once the pointer leaves that row.
                QToolTip::showText(help->globalPos(), *message, this, row.rect.toAlignedRect());
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

} // namespace vesk
