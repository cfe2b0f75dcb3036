#pragma once

#include "Preferences/Preferences.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QVBoxLayout;

namespace vesk {

class SettingsSection;
class SettingsStepper;

// One tab of the settings window: titled sections of rows that scroll, each
// control bound to one preference. A control shows the stored value when it
// is made and again after every write of its key, filled with its signals
// blocked; only the user's own edits write.
class SettingsForm : public QScrollArea {
    Q_OBJECT
public:
    struct Choice {
        QString label;
        PreferenceValue value;
    };
    using Reader = std::function<PreferenceValue(const Preferences &)>;

    explicit SettingsForm(Preferences &preferences, QWidget *parent = nullptr);

    Preferences &preferences() const { return m_preferences; }

    // A section at the end; no title shows no heading.
    SettingsSection *addSection(const QString &title = QString());

    // Runs `fill` now and after each write of one of `keys`, with the
    // signals of `control` blocked.
    void follow(const QStringList &keys, QObject *control, std::function<void()> fill);

    // A check box titled `title` bound to the Boolean `key`.
    QCheckBox *addToggle(SettingsSection *section, const QString &title, const QString &key,
                         std::function<bool(const Preferences &)> read);
    // A pop-up of `choices` bound to `key`; `read` gives the value to
    // select (none selected when it matches no choice). `chosen` runs after
    // the user's choice is stored.
    QComboBox *addPicker(SettingsSection *section, const QString &title, const QString &key,
                         const QList<Choice> &choices, Reader read,
                         std::function<void(const PreferenceValue &)> chosen = {});
    // A stepper bound to `key`, storing integers when `integral`.
    SettingsStepper *addStepper(SettingsSection *section, const QString &title, const QString &key, double minimum,
                                double maximum, double step, bool integral,
                                std::function<double(const Preferences &)> read,
                                std::function<QString(double)> format);
    // A multi-line text editor bound to the string `key`, writing on every
    // edit.
    QPlainTextEdit *addTextEditor(SettingsSection *section, const QString &key, const QFont &font, int minimumHeight);

    // The text as typed: a plain text editor's own text keeps no-break
    // spaces, which its plain-text export turns into spaces.
    static QString plainText(const QPlainTextEdit *editor);

private:
    struct Follower {
        QStringList keys;
        QPointer<QObject> control;
        std::function<void()> fill;
    };

    void preferenceChanged(const QString &key);

    Preferences &m_preferences;
    QVBoxLayout *m_layout;
    QList<Follower> m_followers;
};

} // namespace vesk
