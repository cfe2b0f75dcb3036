/*
 * Presents the package store as a filter field, a status line and a list of rows, and keeps no
 * package data of its own. User actions go to the store, and its signals come back to the rebuild
 * and refresh methods, which read the store afresh. A change of the packages, the outdated set or
 * the filter rebuilds the rows, while the other signals touch the status line, the menu or the
 * page shown. The R session's process decides when the packages are listed again, and a flag in
 * the store can ask for the install sheet.
 */
#include "Views/Packages/PackagesPane.h"

#include "App/Workspace.h"
#include "Panes/PackageStore.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Controls/BusySpinner.h"
#include "Views/Controls/PaneHeader.h"
#include "Views/Controls/SearchField.h"
#include "Views/Divider.h"
#include "Views/Packages/InstallPackagesSheet.h"
#include "Views/Packages/PackageRow.h"
#include "Views/PaneEmptyState.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

// The first state that applies wins: a running check, then a failed install, then a failed check,
// then the result. A failed install therefore hides "3 updates available." until the problem is
// cleared or a check runs. Without a finished check there is no status and the line is hidden.
std::optional<PackagesPane::UpdateStatus> PackagesPane::updateStatus(const PackageStore &store)
{
    if (store.isCheckingUpdates())
        return UpdateStatus{QStringLiteral("Checking CRAN for updates\u2026"), QStringLiteral("arrow.triangle.2.circlepath"),
                            false};
    // The install started here says how it went, until the next one.
    if (store.installProblem())
        return UpdateStatus{*store.installProblem(), QStringLiteral("exclamationmark.triangle"), true};
    if (store.updateError())
        return UpdateStatus{*store.updateError(), QStringLiteral("exclamationmark.triangle"), true};
    if (!store.hasCheckedUpdates())
        return std::nullopt;
    const qsizetype count = store.outdated().size();
    if (count == 0)
        return UpdateStatus{QStringLiteral("All packages are up to date."), QStringLiteral("checkmark.circle"), false};
    if (count == 1)
        return UpdateStatus{QStringLiteral("1 update available."), QStringLiteral("arrow.down.circle"), false};
    return UpdateStatus{QString::number(count) + QStringLiteral(" updates available."), QStringLiteral("arrow.down.circle"),
                        false};
}

PackagesPane::PackagesPane(Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_store(workspace.packages())
{
    setObjectName(QStringLiteral("packagesPane"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new PaneHeader(6, this);
    QHBoxLayout *row = header->row();
    auto *search = new SearchField(QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("Filter packages"), header);
    search->clearButton()->setAccessibleName(QStringLiteral("Clear filter"));
    m_filter = search->field();
    m_filter->setObjectName(QStringLiteral("packagesFilter"));
    // The filter lives in the store, so a new pane starts with the one already set.
    m_filter->setText(m_store.filter());
    row->addWidget(search, 1);
    m_install = new QPushButton(QStringLiteral("Install\u2026"), header);
    row->addWidget(m_install);
    m_more = new QToolButton(header);
    m_more->setObjectName(QStringLiteral("packagesMore"));
    m_more->setToolTip(QStringLiteral("Updates and refresh"));
    m_more->setAccessibleName(QStringLiteral("More package actions"));
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_menu = new QMenu(m_more);
    m_check = m_menu->addAction(QStringLiteral("Check for Updates"), &m_store, &PackageStore::checkUpdates);
    // The text is empty here because it holds a count; refreshMenu() fills it in before the
    // constructor ends.
    m_updateAll = m_menu->addAction(QString(), &m_store, &PackageStore::updateAll);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Refresh"), &m_store, &PackageStore::refresh);
    m_more->setMenu(m_menu);
    row->addWidget(m_more);
    column->addWidget(header);

    m_status = new QWidget(this);
    auto *status = new QHBoxLayout(m_status);
    status->setContentsMargins(12, 0, 12, 6);
    status->setSpacing(5);
    m_statusIcon = new QLabel(m_status);
    m_statusIcon->setFixedSize(12, 12);
    status->addWidget(m_statusIcon);
    m_statusText = new QLabel(m_status);
    m_statusText->setObjectName(QStringLiteral("packagesStatus"));
    m_statusText->setFont(SystemFonts::system(11));
    m_statusText->setWordWrap(true);
    status->addWidget(m_statusText, 1);
    column->addWidget(m_status);
    column->addWidget(new Divider(1, this));

    auto *content = new QWidget(this);
    m_stack = new QStackedLayout(content);
    m_spinnerPage = new QWidget(content);
    auto *spinner = new QVBoxLayout(m_spinnerPage);
    spinner->addWidget(new BusySpinner(18, m_spinnerPage), 0, Qt::AlignCenter);
    m_stack->addWidget(m_spinnerPage);
    m_empty = new PaneEmptyState(QStringLiteral("shippingbox"), QStringLiteral("No packages"),
                                 QStringLiteral("Start R to see installed packages."), {}, content);
    m_stack->addWidget(m_empty);
    m_scroll = new QScrollArea(content);
    m_scroll->setObjectName(QStringLiteral("packagesList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The list is as wide as the viewport, so with no horizontal scrolling the rows shrink with
    // the pane and their titles wrap.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);
    column->addWidget(content, 1);

    // textEdited reports the user's typing and not setText(), so writing the store's filter back
    // below does not send it round again.
    connect(m_filter, &QLineEdit::textEdited, &m_store, &PackageStore::setFilter);
    connect(&m_store, &PackageStore::filterChanged, this, [this] {
        // While the user types, the texts are already equal; setting the text anyway would move
        // the cursor to the end.
        if (m_filter->text() != m_store.filter())
            m_filter->setText(m_store.filter());
        rebuildRows();
    });
    connect(m_install, &QPushButton::clicked, this, &PackagesPane::showInstallSheet);
    connect(&m_store, &PackageStore::packagesChanged, this, &PackagesPane::rebuildRows);
    connect(&m_store, &PackageStore::outdatedChanged, this, &PackagesPane::rebuildRows);
    connect(&m_store, &PackageStore::isLoadingChanged, this, &PackagesPane::refreshContent);
    connect(&m_store, &PackageStore::errorChanged, this, &PackagesPane::refreshContent);
    connect(&m_store, &PackageStore::installProblemChanged, this, &PackagesPane::refreshStatus);
    // One loop can connect these because the four signals share one type; a signal with other
    // parameters would not compile here. The outdated set also rebuilds the rows above, since they
    // show the newer versions.
    for (auto signal : {&PackageStore::isCheckingUpdatesChanged, &PackageStore::updateErrorChanged,
                        &PackageStore::hasCheckedUpdatesChanged, &PackageStore::outdatedChanged}) {
        connect(&m_store, signal, this, &PackagesPane::refreshStatus);
        connect(&m_store, signal, this, &PackagesPane::refreshMenu);
    }
    connect(&m_store, &PackageStore::installPackagesRequestedChanged, this, &PackagesPane::takeInstallRequest);
    connect(&workspace.session(), &RSession::infoChanged, this, &PackagesPane::listForProcess);

    // The store may already hold packages, a check result or an install request from before this
    // pane existed, and no signal will repeat them, so each part is brought up to date once by
    // hand.
    rebuildRows();
    refreshStatus();
    refreshMenu();
    listForProcess();
    takeInstallRequest();
}

// The status icon is a pixmap with its colour drawn in, and the text has a tinted palette; neither
// follows a palette change by itself.
void PackagesPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshStatus();
}

// Asks the store for a listing once for each change of R process. With pid 500, further
// infoChanged signals do nothing; a restart as pid 501 lists again, and so does the loss of the
// session info, which makes the pid empty.
void PackagesPane::listForProcess()
{
    const std::optional<RInfo> &info = m_workspace.session().info();
    const std::optional<qint32> pid = info ? std::optional<qint32>(info->pid) : std::nullopt;
    // An empty pid is also what the pane starts with, so m_listed is needed to let the first call
    // through when R is not running.
    if (m_listed && pid == m_listedPid)
        return;
    m_listed = true;
    m_listedPid = pid;
    m_store.refresh();
}

void PackagesPane::takeInstallRequest()
{
    if (!m_store.installPackagesRequested())
        return;
    // The request is used up before the sheet opens, so if this change signals back into the
    // method, it returns at the check above and no second sheet follows.
    m_store.setInstallPackagesRequested(false);
    showInstallSheet();
}

void PackagesPane::showInstallSheet()
{
    // One sheet at a time: a request that comes while one is open is dropped, as its flag is
    // already cleared.
    if (m_sheet)
        return;
    m_sheet = new InstallPackagesSheet(m_store, this);
    m_sheet->open();
}

bool PackagesPane::showsStatus() const { return !m_status->isHidden(); }

// Read from the stack itself, so there is no second record of the page that could disagree with
// it.
PackagesPane::Content PackagesPane::content() const
{
    QWidget *current = m_stack->currentWidget();
    if (current == m_spinnerPage)
        return Content::Spinner;
    return current == m_empty ? Content::Empty : Content::List;
}

// Finds rows that pass the filter; a package that is installed but filtered out gives null, like
// an unknown one. The pointer is good until the next rebuild.
PackageRow *PackagesPane::row(const QString &name) const
{
    for (PackageRow *row : m_rows) {
        if (row->package().name == name)
            return row;
    }
    return nullptr;
}

// Replaces the whole list widget instead of changing rows in place, so each row can treat its
// package as fixed. Pointers to earlier rows must not be kept across this call.
void PackagesPane::rebuildRows()
{
    // The rows' own signals may be what led here.
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // Cleared before the old list goes, so row() cannot hand out a row that is about to be
    // deleted.
    m_rows.clear();
    // takeWidget() passes ownership to this method. The deletion waits for the event loop, because
    // a handler of one of these rows may still be running further up the stack.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    // Has no parent until setWidget() below gives it to the scroll area, which then owns it.
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 4, 0, 8);
    m_listLayout->setSpacing(0);
    for (const RPackage &package : m_store.visible()) {
        // A package missing from the outdated set gets no version, and with it neither an arrow
        // label nor an Update entry in its menu.
        const auto update = m_store.outdated().find(package.name);
        auto *row = new PackageRow(m_workspace, package,
                                   update == m_store.outdated().end() ? std::nullopt : std::optional<QString>(*update),
                                   m_list);
        m_listLayout->addWidget(row);
        m_rows.append(row);
    }
    // Takes up the spare height, so a few rows stay together at the top instead of spreading out.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    // A scroll bar clamps its value to its range, and the new list has not been laid out yet, so
    // restoring the position now could end at the top. After the event loop turns, the old value
    // fits again, or stops at the end if the list became shorter.
    QTimer::singleShot(0, m_scroll, [scroll = QPointer<QScrollArea>(m_scroll), scrolled] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(scrolled);
    });
    refreshContent();
}

// Packages already listed win over loading and errors, so a refresh does not replace the list with
// the spinner. The test uses all packages and not the visible ones: a filter that matches nothing
// shows an empty list, not the "No packages" page.
void PackagesPane::refreshContent()
{
    if (!m_store.packages().isEmpty()) {
        m_stack->setCurrentWidget(m_scroll);
        return;
    }
    if (m_store.isLoading()) {
        m_stack->setCurrentWidget(m_spinnerPage);
        return;
    }
    // The message is set each time, so an earlier error does not remain after the store has
    // cleared it.
    m_empty->setMessage(m_store.error().value_or(QStringLiteral("Start R to see installed packages.")));
    m_stack->setCurrentWidget(m_empty);
}

// A hidden line keeps its old icon and text, which is harmless because both are set again before
// it has a status to show.
void PackagesPane::refreshStatus()
{
    const std::optional<UpdateStatus> status = updateStatus(m_store);
    m_status->setVisible(status.has_value());
    if (!status)
        return;
    const QColor colour = status->failed ? SystemColors::red(palette()) : SystemColors::secondaryLabel(palette());
    m_statusIcon->setPixmap(Symbols::pixmap(status->symbol, 12, colour, devicePixelRatioF()));
    QPalette tinted = m_statusText->palette();
    tinted.setColor(QPalette::WindowText, colour);
    m_statusText->setPalette(tinted);
    m_statusText->setText(status->text);
}

// Both entries are disabled when they would have nothing to do: the check while one runs, and the
// update when the count in its text is 0, as in "Update All (0)".
void PackagesPane::refreshMenu()
{
    m_more->setIcon(Symbols::icon(QStringLiteral("ellipsis.circle"), SystemColors::secondaryLabel(palette())));
    m_check->setText(m_store.isCheckingUpdates() ? QStringLiteral("Checking\u2026") : QStringLiteral("Check for Updates"));
    m_check->setEnabled(!m_store.isCheckingUpdates());
    m_updateAll->setText(QStringLiteral("Update All (") + QString::number(m_store.outdated().size()) + QLatin1Char(')'));
    m_updateAll->setEnabled(!m_store.outdated().isEmpty());
}

} // namespace vesk
