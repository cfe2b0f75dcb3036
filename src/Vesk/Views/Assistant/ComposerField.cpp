/*
 * A text field that fits its height to its wrapped lines and turns Return into a request to send.
 * Any change of the text or the size runs fit(), which counts the lines, decides on the scroll bar
 * and fixes the height. A Return press is claimed in event() before window shortcuts can take it,
 * then keyPressEvent() chooses between sendRequested() and a new line. The field neither sends nor
 * empties itself; that is left to whoever receives the signal.
 */
#include "Views/Assistant/ComposerField.h"

#include "Support/SystemFonts.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

bool isReturn(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

Qt::KeyboardModifiers modifiersOf(const QKeyEvent &event)
{
    // Enter on the keypad carries KeypadModifier, so without the mask Alt with that key would not
    // compare equal to Alt alone.
    return event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
}

} // namespace

ComposerField::ComposerField(QWidget *parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFont(SystemFonts::system(13));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTabChangesFocus(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(3);
    // Also when the composer puts the conversation's draft in unannounced.
    connect(document(), &QTextDocument::contentsChanged, this, &ComposerField::fit);
    fit();
}

int ComposerField::shownLines() const
{
    int lines = 0;
    // Counts wrapped lines, not paragraphs: one paragraph wrapped onto 3 lines plus a short one
    // make 4. A block not laid out yet counts as 1.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    return std::clamp(lines, 1, maximumLines);
}

int ComposerField::heightFor(int lines) const
{
    const qreal line = QFontMetricsF(font()).lineSpacing();
    const QMargins margins = contentsMargins();
    // With a line spacing of 15.6, a document margin of 3 and no contents margins, 3 lines need
    // 46.8 + 6 = 52.8, rounded up to 53, plus 1 makes 54.
    return int(std::ceil(line * lines + 2 * document()->documentMargin())) + margins.top() + margins.bottom() + 1;
}

QSize ComposerField::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), heightFor(shownLines())};
}

QSize ComposerField::minimumSizeHint() const
{
    return {40, heightFor(1)};
}

bool ComposerField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override makes Qt deliver the key as an ordinary press instead of firing a
        // shortcut. Only Alt alone is let through; Ctrl+Alt+Return is still claimed.
        if (isReturn(*key) && modifiersOf(*key) != Qt::AltModifier) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void ComposerField::keyPressEvent(QKeyEvent *event)
{
    if (isReturn(*event)) {
        // A held Return would fill the emptied field with new lines.
        if (event->isAutoRepeat()) {
            event->accept();
            return;
        }
        if (!(modifiersOf(*event) & Qt::ShiftModifier)) {
            event->accept();
            emit sendRequested();
            return;
        }
        // Shift+Return: a plain new line, whatever else is held.
        QKeyEvent plain(QEvent::KeyPress, event->key(), Qt::NoModifier, QStringLiteral("\n"));
        // Passed on with Shift, the key would insert a line separator inside the same paragraph
        // instead of starting a new one.
        QPlainTextEdit::keyPressEvent(&plain);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    fitPrompt();
    // A new width wraps the text differently, so the line count may have changed.
    fit();
}

void ComposerField::setPrompt(const QString &prompt)
{
    // Kept whole, so that a wider field can show more of it again.
    m_prompt = prompt;
    fitPrompt();
}

void ComposerField::fitPrompt()
{
    // Before its first layout the field has no width of its own yet.
    const int room = viewport()->width() - 2 * int(document()->documentMargin());
    setPlaceholderText(testAttribute(Qt::WA_Resized) && room > 0
                           ? fontMetrics().elidedText(m_prompt, Qt::ElideRight, room)
                           : m_prompt);
}

void ComposerField::fit()
{
    // Scrolling only once the field has stopped growing.
    int lines = 0;
    // Counted here without the clamp, since shownLines() stops at maximumLines and could not tell
    // 8 lines from 9.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    setVerticalScrollBarPolicy(lines > maximumLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int height = heightFor(shownLines());
    // setFixedHeight() can resize the field, and resizeEvent() calls fit() again; an unchanged
    // height ends that loop.
    if (height != maximumHeight() || height != minimumHeight())
        setFixedHeight(height);
}

} // namespace vesk
