/*
 * Paints one variable as a badge, a name and a value on a single line. The row works from its own
 * copy of the variable, taken at construction, and measures everything again at each paint. Space
 * is handed out from the left: the badge and the name take their full width, and the value is
 * elided into what remains.
 */
#include "Views/Navigator/DebugVariableRow.h"

#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Navigator/ColumnType.h"
#include "Views/Navigator/NavigatorBadges.h"

#include <QPainter>

namespace vesk {

namespace {
constexpr int sideMargin = 12;
constexpr int badgeGap = 7;
} // namespace

DebugVariableRow::DebugVariableRow(const REnvObject &variable, QWidget *parent)
    : QWidget(parent), m_variable(variable)
{
    setObjectName(QStringLiteral("debugVariable"));
    // Without a summary the tooltip is empty, and Qt then shows none.
    setToolTip(variable.summary.value_or(QString()));
    setAccessibleName(variable.name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString DebugVariableRow::badgeText(const REnvObject &variable)
{
    // The class comes before the type: class "data.frame" over type "list" gives "data.", not
    // "list".
    if (!variable.classes.isEmpty())
        return ColumnType::shortForm(variable.classes.first());
    return ColumnType::shortForm(variable.type.value_or(QString()));
}

QSize DebugVariableRow::sizeHint() const { return {200, 22}; }

void DebugVariableRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = this->palette();
    const QString badge = badgeText(m_variable);
    const QSize badgeSize = TypeBadge::size(badge);
    TypeBadge::paint(painter, QPointF(sideMargin, (height() - badgeSize.height()) / 2.0), badge, m_variable.kind, palette);
    // This is the left edge of the next piece: a badge 30 wide puts the name at 12 + 30 + 7 = 49.
    int x = sideMargin + badgeSize.width() + badgeGap;
    const QFont nameFont = SystemFonts::monospaced(12, QFont::Medium);
    const int nameWidth = QFontMetrics(nameFont).horizontalAdvance(m_variable.name);
    painter.setFont(nameFont);
    painter.setPen(SystemColors::label(palette));
    painter.drawText(QRect(x, 0, nameWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_variable.name);
    x += nameWidth + badgeGap;
    const QFont valueFont = SystemFonts::monospaced(11.5);
    // With a name 60 wide from x 49 the value starts at 116, which leaves 72 pixels in a row 200
    // wide; a long name brings this down to 0, not below.
    const int room = std::max(0, width() - sideMargin - x);
    painter.setFont(valueFont);
    painter.setPen(SystemColors::secondaryLabel(palette));
    painter.drawText(QRect(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(valueFont).elidedText(QStringLiteral("= ") + m_variable.summary.value_or(QString()),
                                                        Qt::ElideRight, room));
}

} // namespace vesk
