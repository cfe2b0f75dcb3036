/*
 * Stacks three widgets by hand instead of with a layout: the table fills the container, and the
 * two labels float over it. setMessage and showNote set a label's text, show it, raise it and
 * compute its geometry, and resizeEvent places all three again. Both labels share one width rule,
 * the container's width less 24 on each side, capped at 420. The message stays until its text is
 * replaced, while the note is hidden by a single-shot timer.
 */
#include "Data/DataGridContainerView.h"

#include "Data/DataTableView.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

namespace vesk {

DataGridContainerView::DataGridContainerView(QWidget *parent) : QWidget(parent)
{
    resize(640, 400);
    m_table = new DataTableView(this);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFont(SystemFonts::system(13));
    // Presses on the message go through to the table beneath it.
    m_message->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_message->hide();
    m_note = new QLabel(this);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setFont(SystemFonts::system(12));
    m_note->setContentsMargins(12, 6, 12, 6);
    m_note->hide();
    m_noteTimer.setSingleShot(true);
    m_noteTimer.setInterval(noteDurationMs);
    connect(&m_noteTimer, &QTimer::timeout, m_note, &QLabel::hide);
    styleMessage();
}

// The label is shown and placed before the timer starts. Starting a timer that is already running
// restarts it, so a second note gets its full four seconds and replaces the first one's text.
void DataGridContainerView::showNote(const QString &text)
{
    m_note->setText(text);
    m_note->show();
    m_note->raise();
    layoutNote();
    m_noteTimer.start();
}

// isVisibleTo asks whether the label itself was hidden, so the text is reported even while the
// container is not on screen.
QString DataGridContainerView::note() const
{
    return m_note->isVisibleTo(this) ? m_note->text() : QString();
}

void DataGridContainerView::layoutNote()
{
    // Under the column header, centred, at most 420 wide.
    const int width = qMax(0, qMin(messageWidth, this->width() - 2 * messageMargin));
    const QMargins margins = m_note->contentsMargins();
    // The width of the text on one line, with the margins. A short note gets a card of just this
    // width; a longer one is held to `width` and wraps, and heightForWidth then gives the height
    // it needs.
    const int natural = m_note->fontMetrics().horizontalAdvance(m_note->text()) + margins.left() + margins.right() + 2;
    const int noteWidth = qMin(width, natural);
    const int height = m_note->heightForWidth(noteWidth);
    // The viewport's top is in the table's coordinates, which match the container's because the
    // table is placed at its origin.
    const int top = m_table->viewport()->geometry().top() + 10;
    m_note->setGeometry((this->width() - noteWidth) / 2, top, noteWidth, qMax(height, m_note->fontMetrics().height()));
}

void DataGridContainerView::setMessage(const QString &text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        layoutMessage();
        m_message->raise();
    }
}

QString DataGridContainerView::message() const
{
    return m_message->isVisibleTo(this) ? m_message->text() : QString();
}

void DataGridContainerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The table comes first, because layoutNote reads where its viewport begins.
    m_table->setGeometry(rect());
    layoutMessage();
    layoutNote();
}

void DataGridContainerView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // styleMessage reads the container's palette and writes only to the labels, so it does not set
    // off another palette change here.
    if (event->type() == QEvent::PaletteChange)
        styleMessage();
}

void DataGridContainerView::styleMessage()
{
    QPalette colors = m_message->palette();
    colors.setColor(QPalette::WindowText, SystemColors::secondaryLabel(palette()));
    m_message->setPalette(colors);
    // A card of the window's colour with a hairline, so it stands out from
    // the cells beneath.
    m_note->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; }")
                              .arg(palette().color(QPalette::Window).name(QColor::HexArgb),
                                   SystemColors::label(palette()).name(QColor::HexArgb),
                                   SystemColors::secondaryLabel(palette()).name(QColor::HexArgb)));
}

void DataGridContainerView::layoutMessage()
{
    // Centred a little below the middle, at most 420 wide and 24 from the
    // sides, at most six lines high.
    const int width = qMax(0, qMin(messageWidth, this->width() - 2 * messageMargin));
    const int natural = m_message->fontMetrics().horizontalAdvance(m_message->text()) + 2;
    const int labelWidth = qMin(width, natural);
    const int lines = m_message->fontMetrics().lineSpacing() * messageLines;
    const int height = qMin(m_message->heightForWidth(labelWidth), lines);
    const int x = (this->width() - labelWidth) / 2;
    // In a container 400 high, a message 20 high starts at 200 + 26 - 10 = 216.
    const int y = this->height() / 2 + messageDrop - height / 2;
    m_message->setGeometry(x, y, labelWidth, qMax(height, m_message->fontMetrics().height()));
}

} // namespace vesk
