#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vesk {

class BusySpinner;
class PackageStore;

// The sheet in which the user types the names of packages to install, the
// last one completed from the repository's index, which it has the store
// load when shown. It hands the names to the store and closes; the console
// shows what comes of them. Window-modal, opened with open().
class InstallPackagesSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 420;

    explicit InstallPackagesSheet(PackageStore &store, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *installButton() const { return m_install; }
    QList<QPushButton *> suggestionButtons() const { return m_suggestionButtons; }
    // Whether the "Loading CRAN index…" row shows.
    bool showsLoading() const;
    // The failed read's message with its Retry, while it shows; names
    // typed by hand still install.
    bool showsFailure() const;
    QLabel *failureLabel() const { return m_failureText; }
    QPushButton *retryButton() const { return m_retry; }
    // Installs the typed names and closes; nothing without names.
    void install();
    void choose(const QString &name);

private:
    void refresh();

    PackageStore &m_store;
    QLineEdit *m_field = nullptr;
    QWidget *m_suggestions = nullptr;
    QVBoxLayout *m_suggestionsLayout = nullptr;
    QList<QPushButton *> m_suggestionButtons;
    QStringList m_shown;
    QWidget *m_loading = nullptr;
    QWidget *m_failure = nullptr;
    QLabel *m_failureText = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_install = nullptr;
};

} // namespace vesk
