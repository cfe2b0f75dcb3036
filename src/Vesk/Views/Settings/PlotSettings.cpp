#include "Views/Settings/PlotSettings.h"

#include "Views/Settings/SettingsSection.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

namespace vesk {

PlotSettings::PlotSettings(Preferences &preferences, QWidget *parent) : SettingsForm(preferences, parent)
{
    SettingsSection *style = addSection(QStringLiteral("Style"));

    // A segmented choice: two buttons of which one is down.
    auto *segments = new QWidget;
    segments->setObjectName(QStringLiteral("modernPlots"));
    auto *layout = new QHBoxLayout(segments);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *group = new QButtonGroup(segments);
    const QList<std::pair<QString, bool>> choices{{QStringLiteral("Modern"), true},
                                                  {QStringLiteral("Classic R"), false}};
    for (const auto &[label, modern] : choices) {
        auto *button = new QPushButton(label, segments);
        button->setCheckable(true);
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
            button->setChecked((button == m_segments.first()) == modern);
        }
        tintSegments();
    });
    style->addNote(QStringLiteral(
        "Modern plots use the system font, your accent colour and the desktop\u2019s colours, with quiet axes and "
        "filled points. Your own colours and par() settings always win. Classic R draws exactly as R does on its "
        "own."));
}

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

void PlotSettings::changeEvent(QEvent *event)
{
    SettingsForm::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tintSegments();
}

} // namespace vesk
