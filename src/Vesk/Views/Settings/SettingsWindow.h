#pragma once

#include <QDialog>

class QTabWidget;

namespace vesk {

class ClaudeCLI;
class Preferences;

// The application's settings: five tabs whose controls store their
// preference at once; there is no Save, Apply or Cancel. One window at a
// time, which closes with Escape or Ctrl+W.
class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int windowWidth = 580;
    static constexpr int windowHeight = 560;

    SettingsWindow(Preferences &preferences, ClaudeCLI &cli, QWidget *parent = nullptr);

    // Shows the one settings window, made on first use, and brings it to
    // the front. It lives as long as `preferences` and `cli` do.
    static SettingsWindow *showShared(Preferences &preferences, ClaudeCLI &cli);
    // The one window, or none while it was never shown.
    static SettingsWindow *shared();

    QTabWidget *tabs() const { return m_tabs; }

private:
    QTabWidget *m_tabs;
};

} // namespace vesk
