#pragma once

#include "Views/Settings/SettingsForm.h"

namespace vesk {

// The General tab: appearance, projects, hover, console and agent costs.
class GeneralSettings : public SettingsForm {
    Q_OBJECT
public:
    explicit GeneralSettings(Preferences &preferences, QWidget *parent = nullptr);
};

} // namespace vesk
