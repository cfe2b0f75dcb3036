/*
 * Lays a search panel over a host widget and turns the typed query into rows that can be run.
 * follow() makes a palette when the workspace's showPalette flag turns on, then hides it and
 * deletes it later when the flag turns off; closing from inside the palette goes through
 * dismiss(), which just clears that flag. results() gathers commands, objects, files and help
 * topics, has them ranked and gives each match an action. refresh() builds the rows from it, while
 * run() and move() compute it again. Help topics and files arrive after the first list and reach
 * the screen through scheduleRefresh().
 */
#include "Views/Palette/CommandPalette.h"

#include "Agents/AgentProfile.h"
#include "GuardedContinuation.h"
#include "Views/Assistant/AssistantActions.h"

#include "GraphemeText.h"
#include "PathText.h"
#include "Panes/DocumentStore.h"
#include "R/RLiteral.h"
#include "Search/PaletteFiles.h"
#include "Search/PaletteRanking.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Divider.h"
#include "Views/Palette/PaletteCommands.h"
#include "Views/Palette/PaletteRow.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {

// listPadding is also the space kept above and below the highlighted row when showSelection()
// scrolls to it.
constexpr int listPadding = 6;
constexpr int listInset = 8;
constexpr int rowSpacing = 1;
// searchPadding doubles as the least gap between the panel and each side of a narrow host, in
// placePanel().
constexpr int searchPadding = 16;
constexpr int searchSpacing = 10;
// The panel's shadow: black at this opacity, this blur and this drop.
constexpr qreal shadowOpacity = 0.18;
constexpr int shadowRadius = 30;
constexpr int shadowOffset = 12;

// The first header of the list gets a top margin of 4 instead of 10, since the list's own padding
// already lies above it. refresh() may replace the text for a capped file listing, so the title
// set here is a default.
QLabel *sectionHeader(PaletteItem::Section section, bool first, QWidget *parent)
{
    auto *header = new QLabel(PaletteItem::sectionTitle(section), parent);
    header->setFont(SystemFonts::system(11, QFont::DemiBold));
    QPalette colors = header->palette();
    const QColor secondary = SystemColors::secondaryLabel(colors);
    colors.setColor(QPalette::WindowText, secondary);
    colors.setColor(QPalette::Text, secondary);
    header->setPalette(colors);
    header->setContentsMargins(10, first ? 4 : 10, 10, 2);
    return header;
}

} // namespace

// The number is written in the default locale, so 2000 files read "2,000" in an English one.
QString CommandPalette::cappedFilesTitle(qsizetype listed)
{
    return PaletteItem::sectionTitle(PaletteItem::Section::files) + QStringLiteral(" \u00b7 the first ")
           + QLocale().toString(qint64(listed)) + QStringLiteral(" of the project's files");
}

QString CommandPalette::cappedNoFilesTitle(qsizetype listed)
{
    return PaletteItem::sectionTitle(PaletteItem::Section::files) + QStringLiteral(" \u00b7 no match in the first ")
           + QLocale().toString(qint64(listed)) + QStringLiteral(" of the project's files");
}

// The focused widget is noted in the initializer list, before the palette can take the focus, so
// that hideEvent() can hand the focus back to it.
CommandPalette::CommandPalette(Workspace &workspace, QWidget *host)
    : QWidget(host), m_workspace(workspace), m_host(host), m_previousFocus(QApplication::focusWidget())
{
    setObjectName(QStringLiteral("commandPalette"));
    // The palette covers the whole host but paints just the panel and its shadow, so the window
    // must stay visible through the rest.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("paletteBody"));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *search = new QWidget(m_panel);
    search->setFixedHeight(searchHeight);
    auto *searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(searchPadding, 0, searchPadding, 0);
    searchRow->setSpacing(searchSpacing);
    m_searchIcon = new QLabel(search);
    m_searchIcon->setFixedSize(18, 18);
    m_searchIcon->setAlignment(Qt::AlignCenter);
    searchRow->addWidget(m_searchIcon);
    m_field = new QLineEdit(search);
    m_field->setObjectName(QStringLiteral("paletteField"));
    m_field->setFrame(false);
    m_field->setFont(SystemFonts::system(16));
    m_field->setPlaceholderText(QStringLiteral("Search commands, objects, files and help, or ask a question"));
    // The filter sees the arrows, Return and Escape before the line edit does, so the focus can
    // stay in the field while the list is driven.
    m_field->installEventFilter(this);
    searchRow->addWidget(m_field, 1);
    column->addWidget(search);
    // Needs both the icon and the field, so it comes after they are made.
    applyColors();

    m_divider = new Divider(1, m_panel);
    column->addWidget(m_divider);

    // The list sits clear of the bottom corners, its scroll bar with it.
    m_listFrame = new QWidget(m_panel);
    auto *frame = new QHBoxLayout(m_listFrame);
    frame->setContentsMargins(0, 0, listInset, listInset);
    m_scroll = new QScrollArea(m_listFrame);
    m_scroll->setObjectName(QStringLiteral("paletteList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
    m_contentLayout->setSpacing(rowSpacing);
    // Holds the content widget to its layout's size limits as rows come and go; placePanel() reads
    // that layout's height to size the list.
    m_contentLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_scroll->setWidget(m_content);
    // After setWidget(), which fills it: the panel's rounded shape shows
    // through.
    m_content->setAutoFillBackground(false);
    frame->addWidget(m_scroll);
    column->addWidget(m_listFrame);

    // Starting a pending timer again just restarts it, so a burst of model changes ends in one
    // refresh on a later turn of the event loop.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CommandPalette::refresh);

    // Any edit of the query highlights the first row again; answers that
    // arrive later leave the highlight where it is.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        // Set before the rebuild, because refresh() marks the row at m_selection as it makes it.
        // The rebuild is immediate here, so the list keeps step with the typing.
        m_selection = 0;
        refresh();
    });
    // These sources feed the rows: the environment gives the object rows, and the selected
    // document and the console decide which commands are offered.
    connect(&m_workspace.environment(), &EnvironmentListing::environmentChanged, this, &CommandPalette::scheduleRefresh);
    connect(&m_workspace.documents(), &DocumentStore::selectedIDChanged, this, &CommandPalette::scheduleRefresh);
    connect(&m_workspace.documents(), &DocumentStore::itemsChanged, this, &CommandPalette::scheduleRefresh);
    connect(&m_workspace.console(), &ConsoleModel::cellsChanged, this, &CommandPalette::scheduleRefresh);

    // The palette is a child of the host and gets no event of its own when the host is resized, so
    // eventFilter() watches for it.
    if (host) {
        setGeometry(host->rect());
        host->installEventFilter(this);
    }
    // The first list is built before any load is asked for, so what is known already shows without
    // waiting for topics or files.
    refresh();
    startLoads();
}

CommandPalette::~CommandPalette() = default;

// Only changes of the flag are acted on; a flag that is already true when this is called opens
// nothing until it changes. The connection lives as long as the host, which may outlast the
// workspace, hence the guarded pointer.
void CommandPalette::follow(Workspace &workspace, QWidget *host)
{
    QPointer<Workspace> owner(&workspace);
    QObject::connect(&workspace.viewState(), &WorkspaceViewState::showPaletteChanged, host, [owner, host] {
        if (!owner)
            return;
        // A palette that is closing is not found here, so turning the flag on again before the old
        // one is deleted makes a fresh palette instead of reviving it.
        CommandPalette *open = shown(host);
        if (owner->viewState().showPalette() && !open) {
            auto *palette = new CommandPalette(*owner, host);
            // It holds the workspace, which a window destroys before its
            // children.
            QObject::connect(owner.data(), &QObject::destroyed, palette, [palette] { delete palette; });
            palette->raise();
            palette->show();
            palette->fadeIn();
        } else if (!owner->viewState().showPalette() && open) {
            // Later: a row's action may still be running inside it.
            open->m_closing = true;
            // Hiding runs hideEvent() at once, which returns the focus. m_closing is set before
            // that, so shown() skips this palette and scheduleRefresh() ignores late changes.
            open->hide();
            open->deleteLater();
        }
    });
}

void CommandPalette::fadeIn()
{
    // The window's entry: a quick fade, the effect dropped at its end so
    // the text is drawn directly again.
    auto *fade = new QGraphicsOpacityEffect(this);
    // Fully transparent from the start, so the palette can't flash at full opacity before the
    // first step of the animation.
    fade->setOpacity(0);
    setGraphicsEffect(fade);
    auto *animation = new QPropertyAnimation(fade, "opacity", this);
    animation->setDuration(fadeInMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Clearing the effect also deletes it, as the widget owns it. The animation is a separate
    // child of the palette and deletes itself on stopping.
    connect(animation, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

CommandPalette *CommandPalette::shown(QWidget *host)
{
    if (!host)
        return nullptr;
    // Direct children are enough, because follow() makes the palette with the host as its parent.
    for (CommandPalette *palette : host->findChildren<CommandPalette *>(Qt::FindDirectChildrenOnly)) {
        if (!palette->m_closing)
            return palette;
    }
    return nullptr;
}

QString CommandPalette::query() const
{
    return m_field->text();
}

QList<PaletteItem> CommandPalette::commandItems() const
{
    return PaletteCommands::items(m_workspace);
}

// The ranking takes plain lists of names and answers with indexes into them. Each source list must
// therefore keep the order of the list it was made from: index 2 in rows.objects is
// environment[2], and index 2 in rows.commands is commands[2].
QList<PaletteItem> CommandPalette::results() const
{
    QList<PaletteItem> commands = commandItems();
    const QList<REnvObject> &environment = m_workspace.environment().objects();
    PaletteRanking::Sources sources;
    for (const PaletteItem &command : std::as_const(commands))
        sources.commandTitles.append(command.title);
    for (const REnvObject &object : environment)
        sources.objectNames.append(object.name);
    sources.filePaths = m_projectFiles;
    sources.topics = m_topics;
    const PaletteRanking::Rows rows = PaletteRanking::rank(query(), sources);

    QList<PaletteItem> items;
    QList<PaletteItem> commandRows;
    for (const qsizetype i : rows.commands)
        commandRows.append(commands[i]);
    // The command rows go in either here or after the objects, depending on objectsFirst, and stay
    // together as one block both ways. refresh() relies on that, as it starts a new header
    // wherever the section changes.
    if (!rows.objectsFirst)
        items.append(commandRows);

    // An action may be called after the workspace is gone, so each holds this guarded pointer and
    // does nothing once it is null.
    const QPointer<Workspace> workspace(&m_workspace);
    for (const qsizetype i : rows.objects) {
        const REnvObject &object = environment[i];
        PaletteItem item;
        item.section = PaletteItem::Section::objects;
        item.title = object.name;
        item.subtitle = PaletteRanking::objectSubtitle(object.classes, object.type, object.dimensionText());
        item.symbol = object.symbol();
        // Data opens its tab; anything else is printed as if typed.
        item.action = [workspace, code = RLiteral::name(object.name), name = object.name,
                       isData = object.kind == REnvObject::Kind::Data] {
            if (!workspace)
                return;
            if (isData)
                workspace->documents().openData(code, name);
            else
                workspace->run(code, ExecOrigin::console(), std::nullopt, 1);
        };
        items.append(item);
    }
    if (rows.objectsFirst)
        items.append(commandRows);

    // Looked up once for all file rows, which use it to form their subtitles.
    const QString home = QDir::homePath();
    for (const qsizetype i : rows.files) {
        const QString &path = m_projectFiles[i];
        PaletteItem item;
        item.section = PaletteItem::Section::files;
        item.title = PathText::displayName(PathText::lastComponent(path));
        item.subtitle = PaletteRanking::fileSubtitle(path, home);
        item.symbol = QStringLiteral("doc");
        item.action = [workspace, url = QUrl::fromLocalFile(path)] {
            if (workspace)
                workspace->documents().open(url, false);
        };
        items.append(item);
    }

    for (const PaletteRanking::HelpTopic &topic : rows.help) {
        PaletteItem item;
        item.section = PaletteItem::Section::help;
        item.title = topic.topic;
        item.subtitle = topic.package;
        item.symbol = QStringLiteral("book.closed");
        item.action = [workspace, topic] {
            if (workspace)
                workspace->help().showTopic(topic.topic, topic.package);
        };
        items.append(item);
    }
    if (rows.ask) {
        const struct {
            QString title;
            QString subtitle;
            QString symbol;
            const AgentProfile &profile;
        } asks[] = {
            {PaletteRanking::askAnalystTitle(rows.query), QString::fromUtf16(PaletteRanking::askAnalystSubtitle),
             QStringLiteral("chart.bar.xaxis"), AgentProfile::analyst()},
            {PaletteRanking::askTutorTitle(rows.query), QString::fromUtf16(PaletteRanking::askTutorSubtitle),
             QStringLiteral("graduationcap"), AgentProfile::tutor()},
        };
        for (const auto &ask : asks) {
            PaletteItem item;
            item.section = PaletteItem::Section::ask;
            item.title = ask.title;
            item.subtitle = ask.subtitle;
            item.symbol = ask.symbol;
            // The action copies the profile, because the asks array ends with this function. The
            // text is the query as the ranking returned it, the same one the titles were made
            // from.
            item.action = [workspace, profile = ask.profile, text = rows.query] {
                if (workspace)
                    AssistantActions::ask(*workspace, profile, text);
            };
            items.append(item);
        }
    }
    return items;
}

void CommandPalette::applyColors()
{
    // The field on the panel's own colour: a transparent field lets what
    // lies under the palette through where it draws no text.
    QPalette fieldColors = m_field->palette();
    fieldColors.setColor(QPalette::Base, palette().color(QPalette::Window));
    m_field->setPalette(fieldColors);

    // The pixmap is drawn in a fixed colour and for the current pixel ratio, so it doesn't follow
    // a change of palette by itself and has to be made again.
    m_searchIcon->setPixmap(Symbols::pixmap(QStringLiteral("magnifyingglass"), 16,
                                            SystemColors::secondaryLabel(palette()), devicePixelRatioF()));
}

void CommandPalette::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive while the constructor is still running. The field is made after
    // the icon, so testing the field covers both.
    if (event->type() == QEvent::PaletteChange && m_field)
        applyColors();
}

// The two loads are independent and may answer in either order. Each sets its flag even when the
// answer is empty, which lets hasTopics() and hasListedFiles() tell an empty answer from one still
// awaited.
void CommandPalette::startLoads()
{
    m_workspace.help().topics(this, guarded(this, [this](const HelpModel::Topics &topics) {
        m_topics = topics;
        m_topicsLoaded = true;
        scheduleRefresh();
    }));

    // Without an open project the files come from R's working directory, as the environment
    // listing holds it at this moment. The root isn't looked up again if that directory changes
    // while the palette is open.
    const QString root = m_workspace.projectURL() ? m_workspace.projectURL()->toLocalFile()
                                                  : m_workspace.environment().workingDirectory();
    PaletteFiles::projectFilesInBackground(root, QDir::homePath(), this,
                                           guarded(this, [this](const PaletteFiles::Listing &files) {
                                               m_projectFiles = files.paths;
                                               m_filesCapped = files.capped;
                                               m_filesListed = true;
                                               scheduleRefresh();
                                           }));
}

// A closing palette is hidden and just waits for its deletion, so it builds no more rows.
void CommandPalette::scheduleRefresh()
{
    if (!m_closing)
        m_refreshTimer.start();
}

// Rebuilds every row and header instead of patching the old ones, so a row's position always
// matches its place in the list it was built from. Field text, highlight position and loaded data
// are kept in members and survive the rebuild.
void CommandPalette::refresh()
{
    // The list is made from the state as it is now, so a refresh still pending would just repeat
    // this one.
    m_refreshTimer.stop();
    const QList<PaletteItem> items = results();

    // Old rows go later: this may run inside one of their signals.
    for (PaletteRow *row : std::as_const(m_rows)) {
        row->hide();
        row->deleteLater();
    }
    for (QLabel *header : std::as_const(m_headers)) {
        header->hide();
        header->deleteLater();
    }
    m_rows.clear();
    m_headers.clear();

    // A walk stopped at the cap is said also when no file matched: the file
    // may be among those never listed.
    const bool filesShown = std::any_of(items.cbegin(), items.cend(), [](const PaletteItem &item) {
        return item.section == PaletteItem::Section::files;
    });
    // True from the start when there is nothing to say: files are listed and carry the notice in
    // their own header, the listing was complete, or the query is blank. Otherwise, with 2000
    // files listed and none matching, the loop puts the notice where the Files section would have
    // stood, before the first help or ask row.
    bool capSaid = filesShown || !m_filesCapped || GraphemeText::trimmedSpacesAndTabs(query()).isEmpty();
    for (int i = 0; i < items.size(); ++i) {
        const PaletteItem &item = items[i];
        if (!capSaid && (item.section == PaletteItem::Section::help || item.section == PaletteItem::Section::ask)) {
            QLabel *header = sectionHeader(PaletteItem::Section::files, i == 0, m_content);
            header->setText(cappedNoFilesTitle(m_projectFiles.size()));
            m_contentLayout->addWidget(header);
            header->show();
            m_headers.append(header);
            capSaid = true;
        }
        // A header belongs to each run of items of one section, so the items of a section must be
        // adjacent in results() or the header would appear twice.
        if (i == 0 || items[i - 1].section != item.section) {
            QLabel *header = sectionHeader(item.section, i == 0, m_content);
            if (item.section == PaletteItem::Section::files && m_filesCapped)
                header->setText(cappedFilesTitle(m_projectFiles.size()));
            m_contentLayout->addWidget(header);
            header->show();
            m_headers.append(header);
        }
        // The row carries its position in the list, which its clicked signal hands to run() and
        // showSelection() compares with the highlight.
        auto *row = new PaletteRow(item, i, i == m_selection, m_content);
        connect(row, &PaletteRow::clicked, this, &CommandPalette::run);
        m_contentLayout->addWidget(row);
        // Shown now, not on the next turn, so that the list's height
        // counts it at once.
        row->show();
        m_rows.append(row);
    }
    // With no rows the panel shrinks to the search strip. The visibility is set before
    // placePanel(), which reads it to choose the height.
    m_divider->setVisible(!items.isEmpty());
    m_listFrame->setVisible(!items.isEmpty());
    placePanel();
    showSelection();
    emit refreshed();
}

void CommandPalette::placePanel()
{
    // At least 200 wide and at most panelWidth, with searchPadding left on each side in between. A
    // host 600 wide gives 600 - 32 = 568, one 1000 wide gives 620, and one 210 wide gives 200
    // rather than 178.
    const int width = m_host ? std::min(panelWidth, std::max(200, m_host->width() - 2 * searchPadding)) : panelWidth;
    int height = searchHeight;
    // Asked relative to the palette, because the constructor gets here before the palette itself
    // is shown, when isVisible() would be false for everything in it.
    if (m_listFrame->isVisibleTo(this)) {
        // The rows were added just now; without this the size hint could still be that of the old
        // list.
        m_contentLayout->activate();
        const int listHeight = std::min(listMaximumHeight, m_content->sizeHint().height());
        m_scroll->setFixedHeight(listHeight);
        // The 1 is the divider and listInset the frame's bottom margin. Content 1000 high is cut
        // to 380, which makes the panel 50 + 1 + 380 + 8 = 439 high, and the rest scrolls.
        height += 1 + listHeight + listInset;
    }
    // Below a window's menu bar and toolbar: the top of its content.
    int top = panelTop;
    if (const auto *window = qobject_cast<QMainWindow *>(m_host.data()); window && window->centralWidget())
        top += window->centralWidget()->y();
    // The panel's background and shadow are painted by the palette around this geometry, so moving
    // the panel needs a repaint of the palette as well.
    m_panel->setGeometry((this->width() - width) / 2, top, width, height);
    update();
}

// Goes through all the rows, so the old highlight is cleared in the same pass that sets the new
// one.
void CommandPalette::showSelection()
{
    for (PaletteRow *row : std::as_const(m_rows)) {
        row->setSelected(row->position() == m_selection);
        if (row->position() == m_selection)
            m_scroll->ensureWidgetVisible(row, 0, listPadding);
    }
}

void CommandPalette::run(int position)
{
    // Computed again, so the position is checked against the list as it is now. Out of range, the
    // palette stays open.
    const QList<PaletteItem> items = results();
    if (position < 0 || position >= items.size())
        return;
    // Copied first: closing the palette destroys its rows and this one.
    const std::function<void()> action = items[position].action;
    // Closes before the action runs: hideEvent() gives the focus back first, and an action that
    // moves the focus elsewhere has the last word.
    dismiss();
    if (action)
        action();
}

void CommandPalette::move(int step)
{
    const int count = int(results().size());
    // An empty list has nothing to highlight, and the remainder below would divide by zero.
    if (count == 0)
        return;
    // The remainder of a negative number is negative in C++, so count is added before the second
    // one. With 5 rows, up from 0 gives (-1 + 5) % 5 = 4, and down from 4 gives 5 % 5 = 0.
    m_selection = ((m_selection + step) % count + count) % count;
    showSelection();
}

// Removes nothing itself: the handler made in follow() hears the flag change and takes the palette
// down.
void CommandPalette::dismiss()
{
    m_workspace.viewState().setShowPalette(false);
}

bool CommandPalette::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize) {
        // The palette is resized before the panel is placed, since the panel is centred in the
        // palette's width. The event isn't consumed, so the host handles its resize as usual.
        setGeometry(m_host->rect());
        placePanel();
    } else if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Enter carries this modifier, and so do the arrow keys on macOS. Left in, it would
        // make them look like modified keys and they would be ignored below.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // With Shift, Control or another modifier held, the keys go on to the field, so selecting
        // text with the keyboard still works.
        if (modifiers == Qt::NoModifier) {
            switch (key->key()) {
            case Qt::Key_Down: move(1); return true;
            case Qt::Key_Up: move(-1); return true;
            case Qt::Key_Escape: dismiss(); return true;
            case Qt::Key_Return:
            case Qt::Key_Enter: run(m_selection); return true;
            default: break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPalette::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(m_panel->geometry());

    // A soft shadow: rings that fade out over the blur radius.
    painter.setPen(Qt::NoPen);
    constexpr int rings = 12;
    for (int i = rings; i >= 1; --i) {
        // From the widest ring to the narrowest: ring 12 has a spread of 30 and reaches 15 beyond
        // the body on each side, ring 1 has 2.5 and reaches 1.25.
        const qreal spread = shadowRadius * qreal(i) / rings;
        QColor shade(0, 0, 0);
        // Ring 12 gets 0.18 * 2 / 12 * 1/12 = 0.0025 and ring 1 gets 0.03. The rings overlap
        // towards the middle, where the twelve together come close to shadowOpacity; the factor 2
        // makes up for the fading weights, which average about a half.
        shade.setAlphaF(float(shadowOpacity * 2.0 / rings * (1.0 - qreal(i - 1) / rings)));
        QPainterPath ring;
        ring.addRoundedRect(body.translated(0, shadowOffset).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                            panelRadius + spread / 2, panelRadius + spread / 2);
        painter.fillPath(ring, shade);
    }

    // Painted after the rings, so the body covers the middle of the shadow and just its outer part
    // shows. The outline is drawn last, over the edge of the fill.
    QPainterPath shape;
    shape.addRoundedRect(body, panelRadius, panelRadius);
    painter.fillPath(shape, palette().color(QPalette::Window));
    QColor edge = SystemColors::label(palette());
    edge.setAlphaF(0.12f);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(shape);
}

void CommandPalette::mousePressEvent(QMouseEvent *event)
{
    // The backdrop: a click anywhere outside the panel closes it.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
    // Accepted in either case, so that a press on the backdrop isn't passed on to the host
    // beneath.
    event->accept();
}

void CommandPalette::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The focus is set on the next turn, after showing is done. The timer is bound to the palette,
    // and the guarded pointer covers the field, so nothing happens if either is gone by then.
    QPointer<QLineEdit> field(m_field);
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

void CommandPalette::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The focus goes back only if the field still has it; if it has moved elsewhere, it stays
    // there. The earlier widget may have been destroyed or hidden since, and is then left alone.
    if (m_field->hasFocus() && m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
}

} // namespace vesk
