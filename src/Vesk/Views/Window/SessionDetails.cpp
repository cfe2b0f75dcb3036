/*
 * Shows the state of the workspace's R session in a fixed-width panel and offers actions on it.
 * The constructor lays out empty labels, a counts grid and a project list, then connects the
 * workspace's signals: a new project URL runs rebuildProjects(), the others run refresh(), which
 * rereads its values whichever signal came. Both are first called at the constructor's end, once
 * the widgets they fill exist. Button clicks go through act(), which dismisses the panel before
 * the action runs. The text getters read the labels back, so they give what the last refresh
 * wrote.
 */
#include "Views/Window/SessionDetails.h"

#include "App/RecentProjects.h"
#include "App/Workspace.h"
#include "Panes/PlotStore.h"
#include "PathText.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Divider.h"

#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

namespace {

// An upper limit, not a fixed count: eight recent folders give five buttons, three give three.
constexpr int recentShown = 5;

QLabel *label(const QString &text, qreal points, QFont::Weight weight, QWidget *parent)
{
    auto *out = new QLabel(text, parent);
    // Paths and R's own messages end up in these labels; as plain text, a "<" in them is not taken
    // for markup.
    out->setTextFormat(Qt::PlainText);
    out->setFont(SystemFonts::system(points, weight));
    return out;
}

QPushButton *sessionButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(SystemFonts::system(11));
    // In a dialog, an auto-default button can be pressed by Enter, which must not restart R or
    // clear the console.
    button->setAutoDefault(false);
    return button;
}

} // namespace

SessionDetails::SessionDetails(Workspace &workspace, std::function<void()> dismiss, QWidget *parent)
    : QFrame(parent), m_workspace(workspace), m_dismiss(std::move(dismiss))
{
    setFixedWidth(detailsWidth);
    setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *header = new QVBoxLayout;
    header->setSpacing(3);
    m_version = label(QString(), 13, QFont::DemiBold, this);
    // R's full version text ("R version 4.2.2 Patched (2022-11-10 r83330)")
    // is wider than the popover.
    m_version->setWordWrap(true);
    m_directory = label(QString(), 12, QFont::Normal, this);
    m_directory->setWordWrap(true);
    m_process = label(QString(), 10.5, QFont::Normal, this);
    m_problem = label(QString(), 12, QFont::Normal, this);
    m_problem->setWordWrap(true);
    header->addWidget(m_version);
    header->addWidget(m_directory);
    header->addWidget(m_process);
    header->addSpacing(4);
    header->addWidget(m_problem);
    column->addLayout(header);

    m_counts = new QGridLayout;
    m_counts->setHorizontalSpacing(16);
    m_counts->setVerticalSpacing(4);
    column->addLayout(m_counts);
    column->addWidget(new Divider(1, this));

    m_projects = new QVBoxLayout;
    m_projects->setSpacing(4);
    column->addLayout(m_projects);
    column->addWidget(new Divider(1, this));

    auto *session = new QHBoxLayout;
    m_restart = sessionButton(QStringLiteral("Restart R"), this);
    m_interrupt = sessionButton(QStringLiteral("Interrupt"), this);
    m_clear = sessionButton(QStringLiteral("Clear Console"), this);
    session->addWidget(m_restart);
    session->addWidget(m_interrupt);
    session->addWidget(m_clear);
    session->addStretch(1);
    column->addLayout(session);
    // The inner action captures the workspace and not this panel, so it needs nothing from the
    // panel once act() has dismissed it.
    connect(m_restart, &QPushButton::clicked, this, [this] { act([ws = &m_workspace] { ws->restartR(); }); });
    connect(m_interrupt, &QPushButton::clicked, this, [this] { act([ws = &m_workspace] { ws->session().interrupt(); }); });
    connect(m_clear, &QPushButton::clicked, this, [this] { act([ws = &m_workspace] { ws->console().clear(); }); });

    // The braced list has one element type, so a signal joins it only if it has the same signature
    // and class; others need their own connect.
    for (auto signal : {&EnvironmentListing::environmentChanged, &EnvironmentListing::attachedPackagesChanged,
                        &EnvironmentListing::workingDirectoryChanged, &EnvironmentListing::stateRevisionChanged})
        connect(&m_workspace.environment(), signal, this, &SessionDetails::refresh);
    connect(&m_workspace.consoleHistory(), &ConsoleHistory::historyChanged, this, &SessionDetails::refresh);
    // The project list follows this signal alone, so a change to the recent projects without a
    // change of project shows at the next rebuild.
    connect(&m_workspace, &Workspace::projectURLChanged, this, &SessionDetails::rebuildProjects);
    connect(&m_workspace.session(), &RSession::infoChanged, this, &SessionDetails::refresh);
    connect(&m_workspace.plots(), &PlotStore::pagesChanged, this, &SessionDetails::refresh);
    connect(&m_workspace.session(), &RSession::isExecutingChanged, this, &SessionDetails::refresh);
    connect(&m_workspace, &Workspace::sessionProblemChanged, this, &SessionDetails::refresh);
    rebuildProjects();
    refresh();
}

// The action is taken by value, so this call has its own copy whatever happens to the button that
// held the original.
void SessionDetails::act(std::function<void()> action)
{
    // Closed first, so panels and alerts the action opens stand alone.
    if (m_dismiss)
        m_dismiss();
    action();
}

// Makes one row of the project section and records it in m_projectButtons. Call it in display
// order, since projectButtons() returns the buttons in the order they were made. An empty symbol
// gives a row without an icon.
QPushButton *SessionDetails::projectButton(const QString &symbol, const QString &title, std::function<void()> action)
{
    auto *button = new QPushButton(title, this);
    button->setFlat(true);
    button->setFont(SystemFonts::system(12));
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0; border: none; }"));
    if (!symbol.isEmpty()) {
        button->setIcon(Symbols::icon(symbol, SystemColors::accent(palette()), 13));
        button->setIconSize(QSize(13, 13));
    }
    // The connection holds the action and ends with the button, so a rebuild leaves no old click
    // handlers behind.
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] { act(action); });
    m_projectButtons.append(button);
    return button;
}

// Empties the section and fills it again: heading, Open Folder, the recent folders, Set Working
// Directory. The heading is not a button, so with three recent folders projectButtons() has five
// entries.
void SessionDetails::rebuildProjects()
{
    // takeAt() hands over the layout item but not its widget, so each is deleted on its own.
    while (QLayoutItem *item = m_projects->takeAt(0)) {
        // A click on one of these buttons can lead here through projectURLChanged, and a button
        // must not be destroyed while its clicked signal is still being delivered, so its deletion
        // waits for the event loop.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // Cleared now, because the old pointers dangle once the deferred deletions have run.
    m_projectButtons.clear();
    QLabel *heading = label(QStringLiteral("Project"), 10.5, QFont::Normal, this);
    WidgetInk::setTextColor(heading, SystemColors::secondaryLabel(palette()));
    m_projects->addWidget(heading);
    Workspace *ws = &m_workspace;
    m_projects->addWidget(projectButton(QString(), QStringLiteral("Open Folder\u2026"), [ws] { ws->chooseProject(); }));
    const QList<QUrl> recent = RecentProjects::all(m_workspace.preferences());
    // std::min needs both arguments of one type; the list's size is a qsizetype and recentShown an
    // int.
    for (qsizetype i = 0; i < std::min<qsizetype>(recent.size(), recentShown); ++i) {
        const QUrl folder = recent[i];
        // URLs are compared whole, so a folder spelled with a trailing slash does not match the
        // same one without it.
        const bool current = m_workspace.projectURL() && *m_workspace.projectURL() == folder;
        m_projects->addWidget(projectButton(current ? QStringLiteral("checkmark") : QStringLiteral("folder"),
                                            PathText::displayName(PathText::lastComponent(folder.toLocalFile())),
                                            [ws, folder] { ws->openProject(folder); }));
    }
    m_projects->addWidget(
        projectButton(QString(), QStringLiteral("Set Working Directory\u2026"), [ws] { ws->chooseWorkingDirectory(); }));
}

void SessionDetails::refresh()
{
    // Empty until R has reported; the version then falls back to a plain "R" and the process line
    // is hidden.
    const std::optional<RInfo> &info = m_workspace.session().info();
    m_version->setText(info ? info->version : QStringLiteral("R"));
    m_directory->setText(
        PathText::displayName(PathText::abbreviatingHome(m_workspace.environment().workingDirectory(), QDir::homePath())));
    m_process->setVisible(info.has_value());
    m_process->setText(info ? QStringLiteral("Process %1").arg(info->pid) : QString());
    const std::optional<QString> &problem = m_workspace.sessionProblem();
    // Hidden and not just blank, because problemText() takes a hidden label to mean no problem.
    m_problem->setVisible(problem.has_value());
    // A path in the reason breaks after its slashes rather than running
    // past the popover's edge.
    m_problem->setText(problem.value_or(QString()).replace(QLatin1Char('/'), QStringLiteral("/​")));
    WidgetInk::setTextColor(m_problem, SystemColors::red(palette()));
    WidgetInk::setTextColor(m_directory, SystemColors::secondaryLabel(palette()));
    WidgetInk::setTextColor(m_process, SystemColors::tertiaryLabel(palette()));

    // The order here is the order of the grid's rows, and so the order counts() returns.
    QList<std::pair<QString, qsizetype>> rows = {
        {QStringLiteral("Objects"), m_workspace.environment().objects().size()},
        {QStringLiteral("Attached packages"), m_workspace.environment().attachedPackages().size()},
        {QStringLiteral("Plots"), m_workspace.plots().pages().size()},
        {QStringLiteral("Commands run"), m_workspace.consoleHistory().history().size()},
    };
    // These are plain labels that start no action, so they can go at once; deferred deletion would
    // leave old numbers under the new ones for a moment.
    while (QLayoutItem *item = m_counts->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int row = 0; row < rows.size(); ++row) {
        QLabel *name = label(rows[row].first, 12, QFont::Normal, this);
        WidgetInk::setTextColor(name, SystemColors::secondaryLabel(palette()));
        m_counts->addWidget(name, row, 0, Qt::AlignLeft);
        m_counts->addWidget(label(QString::number(rows[row].second), 12, QFont::Normal, this), row, 1, Qt::AlignLeft);
    }
    // The value column takes the spare width, which keeps the names and numbers together at the
    // left.
    m_counts->setColumnStretch(1, 1);
    m_interrupt->setEnabled(m_workspace.session().isExecuting());
    // Open, it grows or shrinks with the problem's lines, once the labels
    // have their new text laid out.
    if (isVisible())
        QTimer::singleShot(0, this, [this] { adjustSize(); });
}

QList<std::pair<QString, QString>> SessionDetails::counts() const
{
    QList<std::pair<QString, QString>> out;
    // A grid's rowCount() does not shrink when items are taken out, so a row may have empty cells;
    // those are skipped.
    for (int row = 0; row < m_counts->rowCount(); ++row) {
        QLayoutItem *name = m_counts->itemAtPosition(row, 0);
        QLayoutItem *value = m_counts->itemAtPosition(row, 1);
        // The casts rely on refresh() putting nothing but labels into this grid.
        if (name && value)
            out.append({static_cast<QLabel *>(name->widget())->text(), static_cast<QLabel *>(value->widget())->text()});
    }
    return out;
}

QList<QPushButton *> SessionDetails::projectButtons() const
{
    return m_projectButtons;
}

QString SessionDetails::versionText() const
{
    return m_version->text();
}

QString SessionDetails::workingDirectoryText() const
{
    return m_directory->text();
}

QString SessionDetails::processText() const
{
    // isHidden() asks about the label's own state. isVisible() would be false whenever the panel
    // is closed, and the text would then read as empty.
    return m_process->isHidden() ? QString() : m_process->text();
}

// Wrapped labels make the height depend on the width, so it is worked out for the fixed 300
// pixels. The adjustSize() in refresh() uses this when the text changes.
QSize SessionDetails::sizeHint() const
{
    return QSize(detailsWidth, heightForWidth(detailsWidth));
}

// Takes out the zero-width spaces that refresh() put after each slash, so the caller gets the text
// without its line-break hints.
QString SessionDetails::problemText() const
{
    return m_problem->isHidden() ? QString() : m_problem->text().remove(QChar(0x200B));
}

void SessionDetails::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    emit hidden();
}

// refresh() gives the labels fixed colours taken from the palette of that moment, so a new palette
// needs another pass.
void SessionDetails::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

} // namespace vesk
