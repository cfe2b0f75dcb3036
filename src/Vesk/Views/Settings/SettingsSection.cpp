/*
 * Stacks rows in a vertical layout and paints the panel behind them. Both addRow() forms and
 * addNote() end in the one-argument addRow(), which also records the row in m_rows; paintEvent()
 * reads that list in order to place the separators.
 */
#include "Views/Settings/SettingsSection.h"

#include "Preferences/AppAppearance.h"
#include "Views/Settings/Note.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vesk {

namespace {

constexpr int horizontalPadding = 12;
constexpr int rowSpacing = 9;

} // namespace

SettingsSection::SettingsSection(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(horizontalPadding, 8, horizontalPadding, 8);
    m_layout->setSpacing(rowSpacing);
}

QWidget *SettingsSection::addRow(const QString &label, QWidget *control)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *title = new QLabel(label, row);
    title->setWordWrap(true);
    // The buddy lets a mnemonic in the label move the focus to the control.
    title->setBuddy(control);
    layout->addWidget(title, 1);
    layout->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    // A name the caller has set beforehand is kept; otherwise the label serves assistive tools.
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(label);
    return addRow(row);
}

QWidget *SettingsSection::addRow(QWidget *content)
{
    content->setParent(this);
    m_layout->addWidget(content);
    m_rows.append(content);
    return content;
}

Note *SettingsSection::addNote(const QString &text)
{
    auto *note = new Note(text, this);
    addRow(note);
    return note;
}

void SettingsSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &colours = palette();
    const bool dark = AppAppearances::isDark(colours);
    const QColor fill = dark ? colours.color(QPalette::Window).lighter(125) : colours.color(QPalette::Base);
    QColor border = colours.color(QPalette::WindowText);
    border.setAlphaF(dark ? 0.16f : 0.12f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(border, 1));
    const QWidget *previous = nullptr;
    for (const QWidget *row : std::as_const(m_rows)) {
        // Hidden rows take no space in the layout, so the line is drawn between the nearest shown
        // rows around them.
        if (row->isHidden())
            continue;
        if (previous) {
            // The middle of the gap: a row ending at pixel 31 and the next starting at 41 give (31
            // + 41 + 1) / 2 = 36, the centre of the free pixels 32 to 40.
            const int y = (previous->geometry().bottom() + row->geometry().top() + 1) / 2;
            painter.drawLine(horizontalPadding, y, width() - horizontalPadding, y);
        }
        previous = row;
    }
}

} // namespace vesk
