/*
 * Offers a choice between two plot styles and displays the plot palette as a row of colour
 * swatches. A click on a segment stores the modernPlots preference; the callback handed to follow
 * then sets the buttons from the stored value and tints them. When the widget's palette changes,
 * changeEvent tints the segments again and brings the swatches up to date.
 */
#include "Views/Settings/PlotSettings.h"

#include "Panes/PlotTheme.h"
#include "Support/HexColor.h"
#include "Views/Settings/SettingsSection.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>

namespace vesk {

namespace {

// One colour of the plot palette: a 26-point rounded square.
class Swatch : public QWidget {
public:
    // The object name and tooltip are more than decoration: fillSwatches finds swatches by the
    // name and reads their hex value back from the tooltip.
    Swatch(const QString &hex, QWidget *parent) : QWidget(parent), m_colour(HexColor::color(hex))
    {
        setObjectName(QStringLiteral("plotSwatch"));
        setFixedSize(26, 26);
        setToolTip(hex);
        setAccessibleName(hex);
    }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(shape, m_colour);
    }

private:
    QColor m_colour;
};

} // namespace

PlotSettings::PlotSettings(Preferences &preferences, QWidget *parent) : SettingsForm(preferences, parent)
{
    SettingsSection *style = addSection(QStringLiteral("Style"));

    // A segmented choice: two buttons of which one is down.
    auto *segments = new QWidget;
    segments->setObjectName(QStringLiteral("modernPlots"));
    auto *layout = new QHBoxLayout(segments);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A button group is exclusive by default, so a click on the segment that is already down
    // leaves it down.
    auto *group = new QButtonGroup(segments);
    const QList<std::pair<QString, bool>> choices{{QStringLiteral("Modern"), true},
                                                  {QStringLiteral("Classic R"), false}};
    for (const auto &[label, modern] : choices) {
        auto *button = new QPushButton(label, segments);
        button->setCheckable(true);
        // Keeps Return from pressing a segment when the form sits in a dialog.
        button->setAutoDefault(false);
        button->setMinimumWidth(button->sizeHint().width() + 12);
        group->addButton(button);
        layout->addWidget(button);
        m_segments.append(button);
        connect(button, &QPushButton::clicked, this, [this, modern = modern] {
            this->preferences().set(QStringLiteral("modernPlots"), modern);
        });
    }
    style->addRow(QStringLiteral("Plot style"), segments);
    follow({QStringLiteral("modernPlots")}, group, [this] {
        const bool modern = this->preferences().modernPlots();
        for (QPushButton *button : std::as_const(m_segments)) {
            const QSignalBlocker blocker(button);
            // Relies on "Modern" being the first segment. With modern false, the first button gets
            // true == false, so off, and the second false == false, so on.
            button->setChecked((button == m_segments.first()) == modern);
        }
        // Tinting waits for the end of the loop, because checking one button of the exclusive
        // group also unchecks the other.
        tintSegments();
    });
    style->addNote(QStringLiteral(
        "Modern plots use the system font, your accent colour and the desktop\u2019s colours, with quiet axes and "
        "filled points. Your own colours and par() settings always win. Classic R draws exactly as R does on its "
        "own."));

    SettingsSection *colours = addSection(QStringLiteral("Colours"));
    m_swatches = new QWidget;
    m_swatches->setObjectName(QStringLiteral("plotSwatches"));
    auto *row = new QHBoxLayout(m_swatches);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    colours->addRow(QStringLiteral("Palette"), m_swatches);
    colours->addNote(QStringLiteral(
        "Follows the accent colour of your desktop theme. The first colour is used for single-series charts."));
    fillSwatches();
}

// Compares the hex values on show with the current palette and rebuilds the row only if they
// differ in content or order.
void PlotSettings::fillSwatches()
{
    const QStringList palette = PlotTheme::paletteHex();
    QStringList shown;
    for (QWidget *swatch : m_swatches->findChildren<QWidget *>(QStringLiteral("plotSwatch"), Qt::FindDirectChildrenOnly))
        shown.append(swatch->toolTip());
    if (shown == palette)
        return;
    auto *row = static_cast<QHBoxLayout *>(m_swatches->layout());
    // The layout item and its widget are deleted separately. The trailing stretch has no widget,
    // and deleting null does nothing; it goes as well, so a new one is added at the end.
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &hex : palette)
        row->addWidget(new Swatch(hex, m_swatches), 0, Qt::AlignVCenter);
    row->addStretch(1);
}

// Starts from the form's own palette each time, so a segment that is no longer checked loses its
// highlight colours.
void PlotSettings::tintSegments()
{
    for (QPushButton *button : std::as_const(m_segments)) {
        QPalette colours = palette();
        if (button->isChecked()) {
            colours.setColor(QPalette::Button, colours.color(QPalette::Highlight));
            colours.setColor(QPalette::ButtonText, colours.color(QPalette::HighlightedText));
        }
        button->setPalette(colours);
    }
}

// Colours set on the buttons are copies and would stay as they were after a theme change. Setting
// a button's palette notifies the button, not this form, so the call does not come back here.
void PlotSettings::changeEvent(QEvent *event)
{
    SettingsForm::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        tintSegments();
        fillSwatches();
    }
}

} // namespace vesk
