/*
 * Switches between an empty page and a scrolled list of frames and variables, following the
 * workspace's debugger state. Each debugChanged throws the whole list away and builds it again, so
 * no row is ever updated in place and a row pointer is good only until the next rebuild. A click
 * on a frame goes to the debugger state and not to the rows; the highlight moves when that state's
 * change leads back to rebuild(). The suggestion on the empty page follows its own signal and
 * leaves the list alone.
 */
#include "Views/Navigator/DebugNavigator.h"

#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Navigator/DebugFrameRow.h"
#include "Views/Navigator/DebugVariableRow.h"
#include "Views/PaneEmptyState.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

DebugNavigator::DebugNavigator(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("debugNavigator"));
    m_stack = new QStackedLayout(this);
    m_empty = new PaneEmptyState(QStringLiteral("ladybug"), QStringLiteral("Not debugging"),
                                 QStringLiteral("Click a line number to set a breakpoint, then run the script. Or "
                                                "press Debug on an error."),
                                 {}, this);
    m_stack->addWidget(m_empty);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("debugStack"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so with the horizontal bar off long rows elide and
    // do not scroll sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);
    connect(&workspace.debugger(), &DebuggerState::debugChanged, this, &DebugNavigator::rebuild);
    connect(&workspace.debugger(), &DebuggerState::debugOnErrorChanged, this, &DebugNavigator::updateSuggestion);
    // The signals tell only of later changes, so both parts are filled once by hand here.
    updateSuggestion();
    rebuild();
}

void DebugNavigator::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The section titles take their colour from the palette when made.
    if (event->type() == QEvent::PaletteChange && m_content)
        QTimer::singleShot(0, this, &DebugNavigator::rebuild);
}

bool DebugNavigator::showsStack() const { return m_stack->currentWidget() == m_scroll; }

void DebugNavigator::updateSuggestion()
{
    const bool on = m_workspace.debugger().debugOnError();
    QPointer<Workspace> guarded = &m_workspace;
    m_empty->setSuggestions({PaneEmptyState::Suggestion{
        on ? QStringLiteral("Debug on error is on") : QStringLiteral("Turn on debug on error"),
        QStringLiteral("exclamationmark.triangle"), false, [guarded] {
            // The click flips the setting as it is at that moment, not the value read when the
            // text was chosen.
            if (guarded)
                guarded->debugger().setDebugOnError(!guarded->debugger().debugOnError());
        }}});
}

void DebugNavigator::rebuild()
{
    const std::optional<DebugState> &debug = m_workspace.debugger().debug();
    // These lists hold plain pointers to children of the old content, so they are emptied before
    // it is deleted.
    m_frames.clear();
    m_variables.clear();
    m_titles.clear();
    // takeWidget() hands ownership to the caller, hence the delete; on the first build it returns
    // null, which delete accepts.
    delete m_scroll->takeWidget();
    m_content = nullptr;
    if (!debug) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(m_content);
    m_rows->setContentsMargins(0, 6, 0, 10);
    m_rows->setSpacing(0);
    const auto title = [this](const QString &text) {
        auto *label = new QLabel(text, m_content);
        label->setObjectName(QStringLiteral("debugSection"));
        label->setFont(SystemFonts::system(11, QFont::DemiBold));
        label->setContentsMargins(12, 8, 12, 4);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, SystemColors::secondaryLabel(this->palette()));
        label->setPalette(palette);
        m_rows->addWidget(label);
        m_titles.append(label);
    };
    title(QStringLiteral("Call Stack"));
    const QList<RFrame> &frames = debug->frames;
    QPointer<Workspace> guarded = &m_workspace;
    const qsizetype inspected = debug->inspectedFrame();
    // The last frame goes on top: three frames give rows numbered 2, 1 and 0. Each row keeps its
    // position in the list as its index, which is what inspected and selectFrame() count by.
    for (qsizetype i = frames.size() - 1; i >= 0; --i) {
        auto *row = new DebugFrameRow(frames[i], int(i), i == inspected, m_content);
        // The click handler keeps its own copy, since the reference into the debug state may not
        // outlive this call.
        const RFrame frame = frames[i];
        // The line where that frame is paused, and its variables.
        connect(row, &QAbstractButton::clicked, this, [guarded, frame, i] {
            if (!guarded)
                return;
            // A frame without a file or a line can still be selected; only the editor stays where
            // it is.
            if (frame.file && frame.line)
                guarded->documents().reveal(*frame.file, *frame.line);
            guarded->debugger().selectFrame(i);
        });
        m_rows->addWidget(row);
        m_frames.append(row);
    }
    title(QStringLiteral("Variables"));
    for (const REnvObject &variable : debug->variables) {
        auto *row = new DebugVariableRow(variable, m_content);
        m_rows->addWidget(row);
        m_variables.append(row);
    }
    m_rows->addStretch(1);
    // The scroll area takes ownership here, and Qt wants the content's layout in place before this
    // call.
    m_scroll->setWidget(m_content);
    m_stack->setCurrentWidget(m_scroll);
}

} // namespace vesk
