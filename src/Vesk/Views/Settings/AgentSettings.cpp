/*
 * Builds the form for agent settings: default model and effort, one row of override pickers per
 * built-in profile, the auto-run switch, reply language, instructions and the path of the Claude
 * Code CLI. User edits are written to the preferences under string keys, and the callbacks handed
 * to follow read the stored values back into the widgets. The override pickers share m_overrides,
 * which is loaded again before a picker is filled and saved after a change. The label for the CLI
 * in use is driven by three ClaudeCLI signals instead, which all end in updateCLI.
 */
#include "Views/Settings/AgentSettings.h"

#include "Agents/AgentAlerts.h"
#include "Agents/AgentProfile.h"
#include "Agents/ClaudeCLI.h"
#include "Agents/AgentModels.h"
#include "Support/SystemFonts.h"
#include "Views/Settings/Note.h"
#include "Views/Settings/SettingsSection.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

namespace vesk {

namespace {

// Shared by the column titles and the combo boxes below them, so that the two line up; change a
// width here and both move.
constexpr int modelWidth = 118;
constexpr int effortWidth = 104;
constexpr int pickerSpacing = 6;

// Builds the object name that ties a picker to its profile and field: "x" and "model" give
// "override.x.model". The constructor sets these names and the two picker lookups search for them,
// so the field strings must match in both places.
QString pickerName(const QString &profileID, const char *field)
{
    return QStringLiteral("override.") + profileID + QLatin1Char('.') + QLatin1String(field);
}

} // namespace

AgentSettings::AgentSettings(Preferences &preferences, ClaudeCLI &cli, QWidget *parent)
    : SettingsForm(preferences, parent), m_cli(cli), m_overrides(AgentOverrides::load(preferences))
{
    SettingsSection *defaults = addSection(QStringLiteral("Default model"));
    QList<Choice> models;
    for (const AgentModels::Option &option : AgentModels::all())
        models.append({option.label, option.id});
    addPicker(defaults, QStringLiteral("Model"), QStringLiteral("agentModel"), models,
              [](const Preferences &p) { return PreferenceValue(p.agentModel()); });
    QList<Choice> efforts;
    for (const AgentModels::Effort &effort : AgentModels::efforts())
        efforts.append({effort.label, effort.id});
    addPicker(defaults, QStringLiteral("Reasoning"), QStringLiteral("agentEffort"), efforts,
              [](const Preferences &p) { return PreferenceValue(p.agentEffort()); });
    defaults->addNote(QStringLiteral("More reasoning is slower and uses more of your plan, but helps with hard "
                                     "analyses. Applies to new conversations."));

    SettingsSection *perAgent = addSection(QStringLiteral("Per agent"));
    auto *titles = new QWidget;
    auto *titlesLayout = new QHBoxLayout(titles);
    titlesLayout->setContentsMargins(0, 0, 0, 0);
    titlesLayout->setSpacing(pickerSpacing);
    // The stretch takes the spare width and pushes the titles to the right end of the row.
    titlesLayout->addStretch(1);
    for (const auto &[title, width] : {std::pair{"Model", modelWidth}, std::pair{"Reasoning", effortWidth}}) {
        auto *label = new Note(QString::fromLatin1(title));
        // Note turns wrapping on in its constructor; with it off, the size hint is that of a
        // single line. Note::paintEvent passes TextWordWrap regardless, so a title wider than its
        // column would still break.
        label->setWordWrap(false);
        label->setFixedWidth(width);
        titlesLayout->addWidget(label);
    }
    perAgent->addRow(titles);

    // Values and labels are read with the same index, so every append must go to both lists of a
    // pair. Entry 0 is the empty string shown as "Default", which is also what overrideValue
    // returns for a profile without an entry.
    QStringList overrideModels{QString()};
    QStringList modelLabels{QStringLiteral("Default")};
    for (const AgentModels::Option &option : AgentModels::all()) {
        overrideModels.append(option.id);
        modelLabels.append(option.shortName);
    }
    QStringList overrideEfforts{QString()};
    QStringList effortLabels{QStringLiteral("Default")};
    // mid(1) leaves out the first listed effort, whose place is taken by "Default": from efforts
    // a, b, c the picker offers Default, b, c.
    for (const AgentModels::Effort &effort : AgentModels::efforts().mid(1)) {
        overrideEfforts.append(effort.id);
        effortLabels.append(effort.label);
    }
    for (const AgentProfile &profile : AgentProfile::builtIn()) {
        auto *pickers = new QWidget;
        auto *layout = new QHBoxLayout(pickers);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(pickerSpacing);
        // Describes one picker of a row. The lists are borrowed by pointer, which holds because
        // they live until the constructor ends and are read only inside the loop.
        struct Column {
            Field field;
            const char *name;
            int width;
            const QStringList *values;
            const QStringList *labels;
        };
        for (const Column &column : {Column{Field::model, "model", modelWidth, &overrideModels, &modelLabels},
                                     Column{Field::effort, "effort", effortWidth, &overrideEfforts, &effortLabels}}) {
            auto *picker = new QComboBox;
            picker->setObjectName(pickerName(profile.id, column.name));
            picker->setAccessibleName(profile.name + (column.field == Field::model ? QStringLiteral(" model")
                                                                                  : QStringLiteral(" reasoning")));
            picker->setFixedWidth(column.width);
            for (qsizetype i = 0; i < column.values->size(); ++i)
                picker->addItem(column.labels->at(i), column.values->at(i));
            layout->addWidget(picker);
            // Copied out of the loop variables, because the lambdas below capture them by value
            // and run after the loop has moved on.
            const QString id = profile.id;
            const Field field = column.field;
            // The overrides are loaded again first, so the lookup sees what is stored now. A
            // stored value that is not in the list makes findData return -1, which leaves the
            // picker blank. setCurrentIndex does not emit activated, so filling a picker never
            // saves anything.
            follow({QStringLiteral("agentOverrides")}, picker, [this, picker, id, field] {
                m_overrides = AgentOverrides::load(this->preferences());
                picker->setCurrentIndex(picker->findData(overrideValue(id, field)));
            });
            connect(picker, &QComboBox::activated, this, [this, picker, id, field](int index) {
                if (index >= 0)
                    setOverride(id, field, picker->itemData(index).toString());
            });
        }
        perAgent->addRow(profile.name, pickers);
    }

    SettingsSection *behaviour = addSection(QStringLiteral("Behaviour"));
    m_autoRun = new QCheckBox(QStringLiteral("Let agents run R code without asking"));
    m_autoRun->setObjectName(QStringLiteral("agentAutoRun"));
    behaviour->addRow(m_autoRun);
    follow({QStringLiteral("agentAutoRun")}, m_autoRun,
           [this] { m_autoRun->setChecked(this->preferences().agentAutoRun()); });
    // clicked comes from the user and not from setChecked, so the refresh above cannot open the
    // alert. Switching off is stored at once; switching on goes through confirmAutoRun, which
    // stores it only after consent.
    connect(m_autoRun, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked)
            confirmAutoRun();
        else
            this->preferences().set(QStringLiteral("agentAutoRun"), false);
    });
    behaviour->addNote(QStringLiteral("Off: agents show their code and wait for Run. You can switch it per "
                                      "conversation. Package installs always ask."));
    addPicker(behaviour, QStringLiteral("Reply language"), QStringLiteral("agentLanguage"),
              {{QStringLiteral("Same as my question"), QStringLiteral("auto")},
               {QStringLiteral("Deutsch"), QStringLiteral("de")},
               {QStringLiteral("English"), QStringLiteral("en")}},
              [](const Preferences &p) { return PreferenceValue(p.agentLanguage()); });

    SettingsSection *instructions = addSection(QStringLiteral("Your instructions"));
    QFont system = QApplication::font();
    system.setPointSizeF(SystemFonts::qtPointSize(12));
    addTextEditor(instructions, QStringLiteral("agentInstructions"), system, 70);
    instructions->addNote(QStringLiteral("Added to every agent, e.g. \u201cUse tidyverse style.\u201d or "
                                         "\u201cExplain statistics for a beginner.\u201d"));

    SettingsSection *claude = addSection(QStringLiteral("Claude Code"));
    m_cliPath = new QLineEdit;
    m_cliPath->setObjectName(QStringLiteral("claudePath"));
    m_cliPath->setMinimumWidth(260);
    claude->addRow(QStringLiteral("Claude Code CLI"), m_cliPath);
    // Each edit is stored by the textEdited handler below. Setting the text again would move the
    // cursor to the end while the user types, so a field that already matches is left alone.
    follow({QStringLiteral("claudePath")}, m_cliPath, [this] {
        const QString stored = this->preferences().claudePath();
        if (m_cliPath->text() != stored)
            m_cliPath->setText(stored);
    });
    connect(m_cliPath, &QLineEdit::textEdited, this,
            [this](const QString &text) { this->preferences().set(QStringLiteral("claudePath"), text); });
    m_cliFound = new QLabel;
    m_cliFound->setObjectName(QStringLiteral("claudeFound"));
    // The location and version text are shown literally, never interpreted as rich text.
    m_cliFound->setTextFormat(Qt::PlainText);
    m_cliFound->setWordWrap(true);
    m_cliFound->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_cliFound->setMinimumWidth(260);
    claude->addRow(QStringLiteral("In use"), m_cliFound);
    // Connected before checkVersion is called, so that no change it reports is missed. The signals
    // tell of later changes only, hence the direct call of updateCLI for the first state.
    connect(&m_cli, &ClaudeCLI::executableChanged, this, &AgentSettings::updateCLI);
    connect(&m_cli, &ClaudeCLI::isSearchingChanged, this, &AgentSettings::updateCLI);
    connect(&m_cli, &ClaudeCLI::versionTextChanged, this, &AgentSettings::updateCLI);
    updateCLI();
    // What the user opened the tab to see, also while start-up holds the
    // probes back.
    m_cli.checkVersion();
    claude->addNote(QStringLiteral("Agents run through your Claude Code login. Leave empty to find the CLI "
                                   "automatically."));
}

// Returns null for a profile ID that has no row, since findChild then finds no widget of that
// name.
QComboBox *AgentSettings::modelPicker(const QString &profileID) const
{
    return findChild<QComboBox *>(pickerName(profileID, "model"));
}

QComboBox *AgentSettings::effortPicker(const QString &profileID) const
{
    return findChild<QComboBox *>(pickerName(profileID, "effort"));
}

// A missing entry and an empty field both come back as an empty string, so both show as "Default".
// It reads the copy in m_overrides, which the caller must have loaded.
QString AgentSettings::overrideValue(const QString &profileID, Field field) const
{
    const auto entry = m_overrides.entries.constFind(profileID);
    if (entry == m_overrides.entries.constEnd())
        return QString();
    return field == Field::model ? entry->model : entry->effort;
}

// Changes one field and keeps the other: an entry with model "a" and no effort becomes "a" and "b"
// when effort "b" is chosen. For a profile without an entry, value() supplies a default one to
// start from.
void AgentSettings::setOverride(const QString &profileID, Field field, const QString &value)
{
    // An entry stays even when both of its fields are empty again.
    AgentOverrides::Entry entry = m_overrides.entries.value(profileID);
    (field == Field::model ? entry.model : entry.effort) = value;
    m_overrides.entries.insert(profileID, entry);
    m_overrides.save(preferences());
}

// Asks before auto-run is stored. The click has already ticked the box by now, so any answer other
// than the action button must set it back from the preferences.
void AgentSettings::confirmAutoRun()
{
    const AgentAlerts::Confirmation alert = AgentAlerts::autoRunAlert(
        QStringLiteral("Let agents run code without asking?"),
        QStringLiteral("New conversations run R code in your session without showing it to you first. Package "
                       "installs still ask, and each conversation can turn Auto-run off."),
        this);
    alert.box->setObjectName(QStringLiteral("autoRunAlert"));
    // Becomes null if the button is destroyed before the handler runs; that then counts as a
    // refusal.
    QPointer<QPushButton> action(alert.action);
    connect(alert.box, &QMessageBox::finished, this, [this, box = alert.box, action] {
        if (action && box->clickedButton() == action) {
            preferences().set(QStringLiteral("agentAutoRun"), true);
            return;
        }
        // Declined or dismissed: nothing was stored; the toggle shows off.
        const QSignalBlocker blocker(m_autoRun);
        // Read from the preferences and not simply set to false, so the box is also right if the
        // value was changed elsewhere while the alert was open.
        m_autoRun->setChecked(preferences().agentAutoRun());
    });
    // open() returns at once, and the answer arrives later through the finished handler connected
    // above.
    alert.box->open();
}

// The placeholder shows the location while the path field is empty. The label shows the location
// too, with the version on a second line once there is one.
void AgentSettings::updateCLI()
{
    m_cliPath->setPlaceholderText(m_cli.locationText());
    const QString version = m_cli.versionText();
    m_cliFound->setText(version.isEmpty() ? m_cli.locationText() : m_cli.locationText() + u'\n' + version);
}

} // namespace vesk
