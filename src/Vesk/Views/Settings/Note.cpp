#include "Views/Settings/Note.h"

#include "Support/SystemColors.h"

#include <QPainter>

namespace vesk {

Note::Note(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.88);
    setFont(caption);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

// Painted rather than given a palette of its own, so the colour follows the
// application's palette when the appearance changes.
void Note::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(SystemColors::secondaryLabel(palette()));
    painter.setFont(font());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextWordWrap, text());
}

} // namespace vesk
