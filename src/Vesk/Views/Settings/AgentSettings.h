#pragma once

#include "Preferences/AgentOverrides.h"
#include "Views/Settings/SettingsForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vesk {

class ClaudeCLI;

// The Agents tab: default model and effort, per-agent overrides, Auto-run,
// reply language, standing instructions, and the Claude Code CLI's place
// with the version found there.
class AgentSettings : public SettingsForm {
    Q_OBJECT
public:
    AgentSettings(Preferences &preferences, ClaudeCLI &cli, QWidget *parent = nullptr);

    // The override pickers of one profile: model, then reasoning.
    QComboBox *modelPicker(const QString &profileID) const;
    QComboBox *effortPicker(const QString &profileID) const;

private:
    enum class Field { model, effort };

    void confirmAutoRun();
    QString overrideValue(const QString &profileID, Field field) const;
    void setOverride(const QString &profileID, Field field, const QString &value);
    void updateCLI();

    ClaudeCLI &m_cli;
    AgentOverrides m_overrides;
    QCheckBox *m_autoRun = nullptr;
    QLineEdit *m_cliPath = nullptr;
    // The CLI in force and what its version check found.
    QLabel *m_cliFound = nullptr;
};

} // namespace vesk
