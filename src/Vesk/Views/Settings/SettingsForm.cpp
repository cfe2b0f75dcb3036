/*
 * Lays out titled sections in a scrolling column and ties each control to a preference key in both
 * directions. The add methods create a control, put it in a section and hand a fill function to
 * follow(), which runs it at once and keeps it. A change reported by Preferences goes through
 * preferenceChanged(), which reruns the fills listed for that key; an edit by the user goes from
 * the control's signal to Preferences::set. Blocking the control's signals during a fill keeps the
 * two directions from setting each other off.
 */
#include "Views/Settings/SettingsForm.h"

#include "Views/Settings/SettingsSection.h"
#include "Views/Settings/SettingsStepper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

SettingsForm::SettingsForm(Preferences &preferences, QWidget *parent)
    : QScrollArea(parent), m_preferences(preferences), m_layout(nullptr)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(this);
    content->setAutoFillBackground(false);
    m_layout = new QVBoxLayout(content);
    m_layout->setContentsMargins(20, 16, 20, 20);
    m_layout->setSpacing(6);
    // This stretch must stay the last item: it takes up spare height, and addSection() inserts at
    // count() - 1, just above it.
    m_layout->addStretch(1);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    connect(&m_preferences, &Preferences::changed, this, &SettingsForm::preferenceChanged);
}

SettingsSection *SettingsForm::addSection(const QString &title)
{
    // With nothing but the stretch in the layout, count() is 1 and end is 0, which marks the first
    // section; it gets no gap above it.
    const int end = m_layout->count() - 1;
    const bool first = end == 0;
    // Each insertion pushes the stretch down, so count() is read again every time. With one
    // untitled section present, the gap goes in at 1, the heading at 2 and the new section at 3.
    if (!first)
        m_layout->insertSpacing(m_layout->count() - 1, 14);
    if (!title.isEmpty()) {
        auto *heading = new QLabel(title, widget());
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        heading->setContentsMargins(4, 0, 0, 0);
        m_layout->insertWidget(m_layout->count() - 1, heading);
    }
    auto *section = new SettingsSection(widget());
    m_layout->insertWidget(m_layout->count() - 1, section);
    return section;
}

void SettingsForm::follow(const QStringList &keys, QObject *control, std::function<void()> fill)
{
    {
        const QSignalBlocker blocker(control);
        fill();
    }
    // Entries are not removed when their control is destroyed; the QPointer in the entry turns
    // null instead, and preferenceChanged() skips it.
    m_followers.append({keys, control, std::move(fill)});
}

void SettingsForm::preferenceChanged(const QString &key)
{
    // A fill may write nothing, but copying keeps a follower added meanwhile
    // from invalidating the walk.
    const QList<Follower> followers = m_followers;
    for (const Follower &follower : followers) {
        // The fills made here capture plain pointers to their control, so this null check must
        // come before the call.
        if (!follower.control || !follower.keys.contains(key))
            continue;
        const QSignalBlocker blocker(follower.control.data());
        follower.fill();
    }
}

QCheckBox *SettingsForm::addToggle(SettingsSection *section, const QString &title, const QString &key,
                                   std::function<bool(const Preferences &)> read)
{
    auto *toggle = new QCheckBox(title);
    toggle->setObjectName(key);
    section->addRow(toggle);
    follow({key}, toggle, [this, toggle, read] { toggle->setChecked(read(m_preferences)); });
    // QCheckBox emits clicked for the user's action but not for setChecked(), so a fill cannot
    // come back as a write.
    connect(toggle, &QCheckBox::clicked, this, [this, key](bool checked) { m_preferences.set(key, checked); });
    return toggle;
}

QComboBox *SettingsForm::addPicker(SettingsSection *section, const QString &title, const QString &key,
                                   const QList<Choice> &choices, Reader read,
                                   std::function<void(const PreferenceValue &)> chosen)
{
    auto *picker = new QComboBox;
    picker->setObjectName(key);
    for (const Choice &choice : choices)
        picker->addItem(choice.label);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    section->addRow(title, picker);
    // The lambdas hold their own copies of the choices, whose positions must match the item
    // indexes of the picker.
    follow({key}, picker, [this, picker, choices, read] {
        const PreferenceValue current = read(m_preferences);
        int index = -1;
        // The first equal choice wins when values repeat; with no match the index stays -1, which
        // leaves the picker without a selection.
        for (int i = 0; i < choices.size(); ++i) {
            if (choices[i].value == current) {
                index = i;
                break;
            }
        }
        picker->setCurrentIndex(index);
    });
    // QComboBox emits activated even when the user picks the item already selected, so the value
    // is then stored again and chosen runs again.
    connect(picker, &QComboBox::activated, this, [this, key, choices, chosen](int index) {
        if (index < 0 || index >= choices.size())
            return;
        m_preferences.set(key, choices[index].value);
        if (chosen)
            chosen(choices[index].value);
    });
    return picker;
}

SettingsStepper *SettingsForm::addStepper(SettingsSection *section, const QString &title, const QString &key,
                                          double minimum, double maximum, double step, bool integral,
                                          std::function<double(const Preferences &)> read,
                                          std::function<QString(double)> format)
{
    auto *stepper = new SettingsStepper(minimum, maximum, step, std::move(format));
    stepper->setObjectName(key);
    section->addRow(title, stepper);
    follow({key}, stepper, [this, stepper, read] { stepper->setValue(read(m_preferences)); });
    connect(stepper, &SettingsStepper::valueEdited, this, [this, key, integral](double value) {
        // Rounds to the nearest whole number, halves away from zero, so 11.9999 is stored as the
        // integer 12 and not cut to 11.
        if (integral)
            m_preferences.set(key, qint64(std::llround(value)));
        else
            m_preferences.set(key, value);
    });
    return stepper;
}

QPlainTextEdit *SettingsForm::addTextEditor(SettingsSection *section, const QString &key, const QFont &font,
                                            int minimumHeight)
{
    auto *editor = new QPlainTextEdit;
    editor->setObjectName(key);
    editor->setFont(font);
    // A few lines more than the least height; longer text scrolls inside.
    editor->setFixedHeight(minimumHeight + editor->fontMetrics().lineSpacing());
    section->addRow(editor);
    follow({key}, editor, [this, editor, key] {
        const QString stored = m_preferences.string(key).value_or(QString());
        // setPlainText() resets the cursor and the undo history. The user's own edit comes back
        // here as a change of the key, and the comparison keeps it from disturbing the typing.
        if (plainText(editor) != stored)
            editor->setPlainText(stored);
    });
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, key] {
        const QString text = plainText(editor);
        // A missing key reads as empty text, so an editor that is still empty does not create the
        // key.
        if (m_preferences.string(key).value_or(QString()) != text)
            m_preferences.set(key, text);
    });
    return editor;
}

QString SettingsForm::plainText(const QPlainTextEdit *editor)
{
    // QTextDocument's raw text separates blocks with U+2029 and soft line breaks with U+2028; both
    // become a newline so that stored text has ordinary line ends.
    QString text = editor->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace vesk
