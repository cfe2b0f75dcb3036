#pragma once

#include "Views/Settings/SettingsForm.h"

namespace vesk {

// The Editor tab: font sizes, indentation, display and typing aids.
class EditorSettings : public SettingsForm {
    Q_OBJECT
public:
    explicit EditorSettings(Preferences &preferences, QWidget *parent = nullptr);
};

} // namespace vesk
