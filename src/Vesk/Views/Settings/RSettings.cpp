/*
 * Builds the form for the R executable, package mirror, printed digits and startup code. Typing a
 * path, choosing a file or picking a mirror writes a preference; fillPath and fillMirror, handed
 * to follow, copy the stored values back into the widgets. What is on disk can change without any
 * preference changing, so showEvent looks for R and checks the stored path again.
 */
#include "Views/Settings/RSettings.h"

#include "Preferences/AppAppearance.h"
#include "R/RLocator.h"
#include "Support/FileDialogLook.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Settings/SettingsSection.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QUrl>

#include <algorithm>

namespace vesk {

namespace {

// The two keys double as the object names of the path field and the mirror picker, so renaming one
// changes both.
const QString pathKey = QStringLiteral("rPath");
const QString mirrorKey = QStringLiteral("cranMirror");

// An address without a scheme has no host as far as QUrl is concerned and gives an empty string.
QString hostOf(const QString &address)
{
    return QUrl(address).host();
}

} // namespace

// The list is built on each call. If the default equals one of the fixed addresses, findData in
// fillMirror takes the first match, which is the automatic entry.
QList<RSettings::Mirror> RSettings::mirrors()
{
    const QString automatic = Preferences::defaultCRANMirror();
    return {
        {QStringLiteral("Automatic (") + hostOf(automatic) + QLatin1Char(')'), automatic},
        {QStringLiteral("Germany (GWDG)"), QStringLiteral("https://ftp.gwdg.de/pub/misc/cran/")},
        {QStringLiteral("Austria (WU Wien)"), QStringLiteral("https://cran.wu.ac.at/")},
        {QStringLiteral("Switzerland (ETH Z\u00fcrich)"), QStringLiteral("https://stat.ethz.ch/CRAN/")},
        {QStringLiteral("Posit Package Manager"), QStringLiteral("https://packagemanager.posit.co/cran/latest")},
    };
}

RSettings::RSettings(Preferences &preferences, QWidget *parent)
    : SettingsForm(preferences, parent), m_path(new QLineEdit), m_warning(new QWidget), m_warningText(new QLabel),
      m_mirror(new QComboBox)
{
    SettingsSection *r = addSection(QStringLiteral("R"));

    auto *pathRow = new QWidget;
    auto *pathLayout = new QHBoxLayout(pathRow);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->setSpacing(6);
    m_path->setObjectName(pathKey);
    m_path->setAccessibleName(QStringLiteral("R executable"));
    m_path->setMinimumWidth(240);
    pathLayout->addWidget(m_path, 1);
    auto *choose = new QPushButton(QStringLiteral("Choose\u2026"));
    choose->setObjectName(QStringLiteral("chooseR"));
    choose->setAutoDefault(false);
    pathLayout->addWidget(choose);
    r->addRow(QStringLiteral("R executable"), pathRow);

    auto *warningLayout = new QHBoxLayout(m_warning);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->setSpacing(6);
    auto *icon = new QLabel;
    // Measured before the text is scaled to 0.94 below, so the icon is as tall as a line in the
    // unscaled font.
    const int iconSize = m_warningText->fontMetrics().height();
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    warningLayout->addWidget(icon);
    m_warningText->setText(QStringLiteral("No executable file at this path."));
    QFont callout = m_warningText->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.94);
    m_warningText->setFont(callout);
    warningLayout->addWidget(m_warningText, 1);
    m_warning->setObjectName(QStringLiteral("rPathWarning"));
    r->addRow(m_warning);
    tintWarning();
    r->addNote(QStringLiteral("Leave empty to use the first R found in the standard locations. Takes effect when R "
                              "restarts."));

    follow({pathKey}, m_path, [this] { fillPath(); });
    // textEdited is sent for typing but not for setText, so fillPath does not write the value
    // back.
    connect(m_path, &QLineEdit::textEdited, this, [this](const QString &text) { this->preferences().set(pathKey, text); });
    connect(choose, &QPushButton::clicked, this, &RSettings::chooseR);

    SettingsSection *options = addSection(QStringLiteral("Options"));
    m_mirror->setObjectName(mirrorKey);
    m_mirror->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    options->addRow(QStringLiteral("Package mirror"), m_mirror);
    follow({mirrorKey}, m_mirror, [this] { fillMirror(); });
    // activated is sent for the user's choice only, so clearing and refilling the list in
    // fillMirror stores nothing.
    connect(m_mirror, &QComboBox::activated, this, [this](int index) {
        const QString address = m_mirror->itemData(index).toString();
        if (index >= 0)
            this->preferences().set(mirrorKey, address);
    });
    // The stepper works with doubles, so the getter widens the integer and the formatter cuts it
    // back: 7.0 is shown as "7".
    addStepper(options, QStringLiteral("Significant digits in output"), QStringLiteral("digits"), 3, 15, 1, true,
               [](const Preferences &p) { return double(p.digits()); },
               [](double value) { return QString::number(qint64(value)); });

    SettingsSection *startup = addSection(QStringLiteral("Startup code"));
    addTextEditor(startup, QStringLiteral("startupCode"), SystemFonts::monospaced(12), 90);
    startup->addNote(QStringLiteral("Runs quietly every time R starts, e.g. library(tidyverse) or options(scipen = "
                                    "999)."));
}

// Judges the stored setting, not the text in the field.
bool RSettings::isMissing() const
{
    return RLocator::isMissing(preferences().rPath(), QDir::homePath());
}

// Tries the folder of the configured path, then that of the R found automatically; "/opt/R/bin/R"
// gives "/opt/R/bin". The folder is not checked for existence. An empty result means neither was
// available, and chooseR then leaves the dialog's directory alone.
QString RSettings::chooserFolder(const QString &setting)
{
    // The same path the start of R would use, so "~/bin/R" opens ~/bin.
    const QString path = RLocator::preferredPath(setting, QDir::homePath());
    if (!path.isEmpty())
        return QFileInfo(path).path();
    if (const std::optional<QString> found = RLocator::find())
        return QFileInfo(*found).path();
    return QString();
}

// Typing stores each edit, so the text is replaced only if it differs; setText would otherwise
// move the cursor to the end. The warning and placeholder are refreshed either way.
void RSettings::fillPath()
{
    const QString stored = preferences().rPath();
    if (m_path->text() != stored)
        m_path->setText(stored);
    m_warning->setVisible(isMissing());
    updatePlaceholder();
}

void RSettings::updatePlaceholder()
{
    m_path->setPlaceholderText(RLocator::find().value_or(QStringLiteral("Not found")));
}

// Rebuilds the list around the stored mirror. m_otherMirror changes only when that mirror is
// unlisted: with X stored, X follows the five listed entries, and it stays on offer after the user
// picks a listed one. Another unlisted address replaces it.
void RSettings::fillMirror()
{
    const QString stored = preferences().cranMirror();
    const QList<Mirror> listed = mirrors();
    const bool isListed =
        std::any_of(listed.begin(), listed.end(), [&](const Mirror &mirror) { return mirror.address == stored; });
    if (!isListed)
        m_otherMirror = stored;
    m_mirror->clear();
    for (const Mirror &mirror : listed)
        m_mirror->addItem(mirror.label, mirror.address);
    if (!m_otherMirror.isEmpty())
        m_mirror->addItem(m_otherMirror, m_otherMirror);
    m_mirror->setCurrentIndex(m_mirror->findData(stored));
}

// The dialog is opened without blocking and deletes itself when closed. The chosen file goes into
// the preference only; the path field is filled from there by fillPath.
void RSettings::chooseR()
{
    auto *dialog = new QFileDialog(window(), QStringLiteral("Choose the R executable, for example /usr/bin/R."));
    dialog->setObjectName(QStringLiteral("chooseRDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Hidden entries are added to the filter so that an R below a hidden folder can be reached.
    dialog->setFilter(dialog->filter() | QDir::Hidden);
    dialog->setWindowModality(Qt::WindowModal);
    FileDialogLook::apply(*dialog);
    const QString folder = chooserFolder(preferences().rPath());
    if (!folder.isEmpty())
        dialog->setDirectory(folder);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString &file) { preferences().set(pathKey, file); });
    dialog->open();
}

void RSettings::tintWarning()
{
    QPalette tinted = m_warningText->palette();
    // Orange as it is is too faint on a light background to read.
    const QColor orange = SystemColors::orange(palette());
    // darker(135) divides the brightness by 1.35, so a value of 255 drops to about 189. Dark
    // palettes keep the orange unchanged.
    tinted.setColor(QPalette::WindowText, AppAppearances::isDark(palette()) ? orange : orange.darker(135));
    m_warningText->setPalette(tinted);
}

void RSettings::changeEvent(QEvent *event)
{
    // The label's text colour was set explicitly and does not follow a new palette, so it has to
    // be worked out again.
    SettingsForm::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tintWarning();
}

void RSettings::showEvent(QShowEvent *event)
{
    SettingsForm::showEvent(event);
    // An R installed or removed meanwhile changes the automatic choice.
    updatePlaceholder();
    // The stored path may have gained or lost its executable as well, with the setting itself
    // unchanged.
    m_warning->setVisible(isMissing());
}

} // namespace vesk
