#pragma once

#include "Views/Packages/InstallPackagesSheet.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class PackageRow;
class PackageStore;
class PaneEmptyState;
class Workspace;

// The navigator's Packages tab: a filter, Install…, the update and refresh
// menu, the update status and one row per package of the store. It lists
// the packages when made and again for each new R process.
class PackagesPane : public QWidget {
    Q_OBJECT
public:
    struct UpdateStatus {
        QString text;
        QString symbol;
        bool failed = false;
    };
    // The status line for the store's update flags and its last install's
    // problem; none hides it.
    static std::optional<UpdateStatus> updateStatus(const PackageStore &store);

    explicit PackagesPane(Workspace &workspace, QWidget *parent = nullptr);

    QLineEdit *filterField() const { return m_filter; }
    QPushButton *installButton() const { return m_install; }
    QMenu *moreMenu() const { return m_menu; }
    QLabel *statusLabel() const { return m_statusText; }
    bool showsStatus() const;
    PaneEmptyState *emptyState() const { return m_empty; }
    // Which of spinner, empty state and list shows.
    enum class Content { Spinner, Empty, List };
    Content content() const;
    QList<PackageRow *> rows() const { return m_rows; }
    PackageRow *row(const QString &name) const;
    // The install sheet while it is open.
    InstallPackagesSheet *installSheet() const { return m_sheet; }
    void showInstallSheet();

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuildRows();
    void refreshContent();
    void refreshStatus();
    void refreshMenu();
    void takeInstallRequest();
    void listForProcess();

    Workspace &m_workspace;
    PackageStore &m_store;
    QLineEdit *m_filter = nullptr;
    QPushButton *m_install = nullptr;
    QToolButton *m_more = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_check = nullptr;
    QAction *m_updateAll = nullptr;
    QWidget *m_status = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusText = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_spinnerPage = nullptr;
    PaneEmptyState *m_empty = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<PackageRow *> m_rows;
    QPointer<InstallPackagesSheet> m_sheet;
    // The R process the list was last asked for; none before R is ready.
    std::optional<qint32> m_listedPid;
    bool m_listed = false;
};

} // namespace vesk
