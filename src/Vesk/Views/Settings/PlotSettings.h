#pragma once

#include "Views/Settings/SettingsForm.h"

namespace vesk {

// The Plots tab: the modern or classic plot style.
class PlotSettings : public SettingsForm {
    Q_OBJECT
public:
    explicit PlotSettings(Preferences &preferences, QWidget *parent = nullptr);
};

} // namespace vesk
