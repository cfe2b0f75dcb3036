/*
 * Holds the settings pages as tabs in a fixed-size dialog and manages the one shared window.
 * showShared() creates it when instance() is null and otherwise brings the existing one forward,
 * while shared() only looks it up.
 */
#include "Views/Settings/SettingsWindow.h"

#include "Agents/ClaudeCLI.h"
#include "Preferences/Preferences.h"
#include "Views/Settings/AgentSettings.h"
#include "Views/Settings/EditorSettings.h"
#include "Views/Settings/GeneralSettings.h"
#include "Views/Settings/PlotSettings.h"
#include "Views/Settings/RSettings.h"

#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vesk {

namespace {

// QPointer does not own the window; it turns null when the window is deleted, which tells
// showShared() to build a new one.
QPointer<SettingsWindow> &instance()
{
    static QPointer<SettingsWindow> window;
    return window;
}

} // namespace

SettingsWindow::SettingsWindow(Preferences &preferences, ClaudeCLI &cli, QWidget *parent)
    : QDialog(parent), m_tabs(new QTabWidget(this))
{
    setWindowTitle(QStringLiteral("Settings"));
    setSizeGripEnabled(false);
    setFixedSize(windowWidth, windowHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_tabs);
    m_tabs->setDocumentMode(false);
    // The pages are made without a parent because addTab() gives them to the tab widget, which
    // then deletes them.
    m_tabs->addTab(new GeneralSettings(preferences), QStringLiteral("General"));
    m_tabs->addTab(new EditorSettings(preferences), QStringLiteral("Editor"));
    m_tabs->addTab(new RSettings(preferences), QStringLiteral("R"));
    m_tabs->addTab(new PlotSettings(preferences), QStringLiteral("Plots"));
    m_tabs->addTab(new AgentSettings(preferences, cli), QStringLiteral("Agents"));
    // The window has no menu bar to carry the Close key.
    auto *close = new QShortcut(QKeySequence::Close, this);
    // Closing only hides the dialog, as WA_DeleteOnClose is not set, so the next showShared()
    // finds the same window with its current tab.
    connect(close, &QShortcut::activated, this, &QDialog::close);
}

SettingsWindow *SettingsWindow::showShared(Preferences &preferences, ClaudeCLI &cli)
{
    QPointer<SettingsWindow> &window = instance();
    // The arguments matter only when a window is made; an existing one keeps the objects it was
    // built with.
    if (!window) {
        window = new SettingsWindow(preferences, cli);
        connect(&preferences, &QObject::destroyed, window, &QObject::deleteLater);
        connect(&cli, &QObject::destroyed, window, &QObject::deleteLater);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

SettingsWindow *SettingsWindow::shared()
{
    return instance();
}

} // namespace vesk
