/*
 * Shows the project, the R version and what the session is doing in one fixed-size strip, and
 * opens the session details on a click. Signals from the session and the workspace lead to
 * refresh(), which sets the texts and colours and ends in refreshStatus(). That one works out the
 * status for the present moment, and also runs from a timer while there is a run time to count.
 * The details popup exists only while it is open, and m_details tells whether it is.
 */
#include "Views/Window/ActivityCapsule.h"

#include "App/Workspace.h"
#include "GuardedContinuation.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Controls/BusySpinner.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/SymbolView.h"
#include "Views/Window/SessionDetails.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>

#include <algorithm>

namespace vesk {

namespace {

constexpr qreal points = 12;
constexpr int projectNameWidth = 140;

// Plain text, so that a "<" in a label is shown and not read as markup.
QLabel *capsuleLabel(QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(SystemFonts::system(points, weight));
    return label;
}

ElidedLabel *elided(QWidget *parent)
{
    auto *label = new ElidedLabel(parent);
    label->setTextFont(SystemFonts::system(points));
    label->setMaximumLines(1);
    return label;
}

} // namespace

ActivityCapsule::ActivityCapsule(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    setFixedSize(capsuleSize);
    setToolTip(QStringLiteral("R session"));
    setCursor(Qt::ArrowCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(0);

    auto *project = new QHBoxLayout;
    project->setSpacing(6);
    project->addWidget(new SymbolView(QStringLiteral("folder.fill"), points, &SystemColors::accent, this));
    m_project = elided(this);
    m_project->setTextFont(SystemFonts::system(points, QFont::Medium));
    // The project's name keeps its width up to a cap; the last-run detail
    // gives way first.
    m_project->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    m_project->setMaximumWidth(projectNameWidth);
    project->addWidget(m_project);
    project->addWidget(new SymbolView(QStringLiteral("chevron.compact.right"), points, &SystemColors::tertiaryLabel, this));
    m_version = capsuleLabel(QFont::Normal, this);
    project->addWidget(m_version);
    row->addLayout(project);
    row->addSpacing(24);

    auto *status = new QHBoxLayout;
    status->setSpacing(6);
    m_indicator = new QStackedWidget(this);
    // A fixed size for both the symbol and the spinner, so changing from one to the other does not
    // move the text beside it.
    m_indicator->setFixedSize(12, 12);
    m_symbol = new SymbolView(QString(), points, &SystemColors::secondaryLabel, m_indicator);
    m_spinner = new BusySpinner(12, m_indicator);
    m_indicator->addWidget(m_symbol);
    m_indicator->addWidget(m_spinner);
    status->addWidget(m_indicator);
    auto *texts = new QHBoxLayout;
    texts->setSpacing(4);
    m_word = capsuleLabel(QFont::Medium, this);
    m_runTime = capsuleLabel(QFont::Normal, this);
    // As wide as its widest text from the start: a run time that changes
    // every tick then repaints its own rectangle and moves nothing else.
    {
        // Digits may differ in width in a proportional font, so the widest one is looked for
        // first.
        const QFontMetrics metrics(m_runTime->font());
        QChar widest = u'0';
        for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
            if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest))
                widest = QChar(digit);
        }
        int width = 0;
        // Each 9 stands for any digit: if 4 is the widest, "99.9 s" is measured as "44.4 s". The
        // longest of the three shapes sets the width.
        for (QString shape : {QStringLiteral("999 ms"), QStringLiteral("99.9 s"), QStringLiteral("999:99")})
            width = std::max(width, metrics.horizontalAdvance(shape.replace(u'9', widest)));
        m_runTime->setMinimumWidth(width);
    }
    m_detail = elided(this);
    // The text's own width is ignored, so a long detail can't push the other labels aside; it gets
    // what the stretch leaves over.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_word);
    texts->addWidget(m_runTime);
    texts->addWidget(m_detail, 1);
    status->addLayout(texts, 1);
    row->addLayout(status, 1);

    // Lets presses anywhere in the strip reach the capsule's own mousePressEvent(). The search
    // covers nested children too, but only those made so far, so it has to come after the last
    // one.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_tick.setInterval(100);
    // The tick skips refresh(), since the project and version don't change as time passes.
    connect(&m_tick, &QTimer::timeout, this, &ActivityCapsule::refreshStatus);
    RSession &rsession = m_workspace.session();
    // The list needs signals of one and the same type; a signal with other parameters needs a
    // connect of its own.
    for (auto signal : {&RSession::statusChanged, &RSession::infoChanged, &RSession::isExecutingChanged,
                        &RSession::executingOriginChanged, &RSession::executionStartedChanged,
                        &RSession::queuedExecutionsChanged, &RSession::requestActivityChanged,
                        &RSession::workingChanged})
        connect(&rsession, signal, this, &ActivityCapsule::refresh);
    connect(&m_workspace, &Workspace::lastRunChanged, this, &ActivityCapsule::refresh);
    connect(&m_workspace, &Workspace::projectURLChanged, this, &ActivityCapsule::refresh);
    refresh();
}

ActivityCapsule::~ActivityCapsule()
{
    // The popup is given no parent when it is made, so it is deleted here; when none is open, this
    // does nothing.
    delete m_details;
}

ActivityText::Session ActivityCapsule::session() const
{
    return ActivityText::sessionOf(m_workspace.session(), m_workspace.lastRun());
}

bool ActivityCapsule::showsDetails() const
{
    return m_details != nullptr;
}

SessionDetails *ActivityCapsule::details() const
{
    return m_details;
}

QString ActivityCapsule::projectText() const
{
    return m_project->text();
}

QString ActivityCapsule::versionText() const
{
    return m_version->text();
}

// Brings everything up to date, colours included: they are worked out from the palette at the time
// of the call, so a new palette needs this to run again.
void ActivityCapsule::refresh()
{
    m_project->setText(ActivityText::projectName(m_workspace.projectURL()));
    m_version->setText(ActivityText::version(m_workspace.session().info()));
    WidgetInk::setTextColor(m_version, SystemColors::secondaryLabel(palette()));
    m_project->setColor(SystemColors::label(palette()));
    refreshStatus();
}

// Sets the indicator, the texts and the timer from one status, so that they agree with each other.
// The time is taken anew on each call, which is what makes the run time advance.
void ActivityCapsule::refreshStatus()
{
    m_status = ActivityText::status(session(), QDateTime::currentDateTimeUtc());
    using Indicator = ActivityText::Indicator;
    switch (m_status.indicator) {
    // The symbol keeps its old name here, which doesn't show because the indicator is hidden
    // below.
    case Indicator::none: break;
    case Indicator::spinner: m_indicator->setCurrentWidget(m_spinner); break;
    case Indicator::notRunning:
        m_symbol->setName(QStringLiteral("exclamationmark.circle"));
        m_symbol->setInk(&SystemColors::secondaryLabel);
        break;
    case Indicator::failed:
        m_symbol->setName(QStringLiteral("xmark.octagon.fill"));
        m_symbol->setInk(&SystemColors::red);
        break;
    case Indicator::stopped:
        m_symbol->setName(QStringLiteral("stop.fill"));
        m_symbol->setInk(&SystemColors::secondaryLabel);
        break;
    case Indicator::waitingForInput:
        m_symbol->setName(QStringLiteral("keyboard"));
        m_symbol->setInk(&SystemColors::orange);
        break;
    case Indicator::paused:
        m_symbol->setName(QStringLiteral("pause.circle.fill"));
        m_symbol->setInk(&SystemColors::orange);
        break;
    }
    if (m_status.indicator != Indicator::spinner)
        m_indicator->setCurrentWidget(m_symbol);
    // No indicator takes no room.
    m_indicator->setVisible(m_status.indicator != Indicator::none);
    m_word->setText(m_status.word);
    m_runTime->setVisible(m_status.runTime.has_value());
    m_runTime->setText(m_status.runTime.value_or(QString()));
    m_detail->setVisible(!m_status.detail.isEmpty());
    m_detail->setText(m_status.detail);
    const QColor secondary = SystemColors::secondaryLabel(palette());
    WidgetInk::setTextColor(m_runTime, secondary);
    m_detail->setColor(secondary);
    WidgetInk::setTextColor(m_word, SystemColors::label(palette()));
    // The counter ticks only while code runs.
    const bool running = m_status.runTime.has_value();
    // Starting an active timer would begin its interval again, so signals coming faster than every
    // 100 ms could hold the tick back.
    if (running && !m_tick.isActive())
        m_tick.start();
    else if (!running)
        m_tick.stop();
}

// Opens or closes the popup; asking for the state it is already in does nothing.
void ActivityCapsule::setShowDetails(bool show)
{
    if (show == showsDetails())
        return;
    if (!show) {
        SessionDetails *details = m_details;
        // Cleared before hiding, so the handler of the hidden signal below finds another value and
        // leaves the deletion to this branch.
        m_details = nullptr;
        details->hide();
        // Deleted later, because this call can come from the popup's own callback, which still has
        // to return.
        details->deleteLater();
        return;
    }
    auto *details = new SessionDetails(m_workspace, guarded(this, [this] { setShowDetails(false); }));
    details->setWindowFlags(Qt::Popup);
    // The click that closes it from outside is not replayed, so a click on
    // the capsule closes it rather than opening it again.
    details->setAttribute(Qt::WA_NoMouseReplay);
    // Covers a popup that goes away without setShowDetails(false), such as by a click outside it.
    // The comparison skips a popup that has already been let go or replaced.
    connect(details, &SessionDetails::hidden, this, guarded(this, [this, details] {
        if (m_details != details)
            return;
        m_details = nullptr;
        details->deleteLater();
    }));
    m_details = details;
    // The popup needs its final size before its place is worked out from its width.
    details->adjustSize();
    // Centred below the capsule with a gap of 4: a popup 100 wider than the capsule starts 50 to
    // the left of it.
    QPoint at = mapToGlobal(QPoint((width() - details->width()) / 2, height() + 4));
    if (const QScreen *screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. With room from 0 to 799 and a popup 900 wide, 799 - 900 is -101, so the bound
        // becomes 0 and the popup starts at the left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - details->width())));
    }
    details->move(at);
    details->show();
}

void ActivityCapsule::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setShowDetails(!showsDetails());
    QWidget::mousePressEvent(event);
}

void ActivityCapsule::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

} // namespace vesk
