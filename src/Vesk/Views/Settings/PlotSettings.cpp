#include "Views/Settings/PlotSettings.h"

#include "Views/Settings/SettingsSection.h"

#include <QButtonGroup>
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
    QList<QPushButton *> buttons;
    for (const auto &[label, modern] : choices) {
        auto *button = new QPushButton(label, segments);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setMinimumWidth(button->sizeHint().width() + 12);
        group->addButton(button);
        layout->addWidget(button);
        buttons.append(button);
        connect(button, &QPushButton::clicked, this, [this, modern = modern] {
            this->preferences().set(QStringLiteral("modernPlots"), modern);
        });
    }
    style->addRow(QStringLiteral("Plot style"), segments);
    follow({QStringLiteral("modernPlots")}, group, [this, buttons] {
        const bool modern = this->preferences().modernPlots();
        for (QPushButton *button : buttons) {
            const QSignalBlocker blocker(button);
            button->setChecked((button == buttons.first()) == modern);
        }
    });
    style->addNote(QStringLiteral(
        "Modern plots use the system font, your accent colour and the desktop\u2019s colours, with quiet axes and "
        "filled points. Your own colours and par() settings always win. Classic R draws exactly as R does on its "
        "own."));
}

} // namespace vesk
