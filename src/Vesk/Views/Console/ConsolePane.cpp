/*
 * Stacks the parts of the console in one column and keeps two of them in step with the rest of the
 * program. A change of the session's status shows or hides the debugger bar, and a change of the
 * font size preference is passed on to the input.
 */
#include "Views/Console/ConsolePane.h"

#include "Preferences/Preferences.h"
#include "App/Workspace.h"
#include "Support/SystemColors.h"
#include "Views/Console/ConsoleHeader.h"
#include "Views/Console/ConsoleInput.h"
#include "Views/Console/ConsoleTranscript.h"
#include "Views/Console/DebugBar.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vesk {

ConsolePane::ConsolePane(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new ConsoleHeader(workspace, this);
    column->addWidget(m_header);
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    // A plain QWidget paints no background of its own, so without this the line's colour would not
    // show.
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, SystemColors::separator(palette()));
    divider->setPalette(line);
    column->addWidget(divider);
    m_transcript = new ConsoleTranscript(workspace, this);
    // The only part with a stretch factor, so it takes the height left over, including what the
    // debugger bar gives up when hidden.
    column->addWidget(m_transcript, 1);
    m_debugBar = new DebugBar(workspace, this);
    column->addWidget(m_debugBar);
    m_input = new ConsoleInput(workspace, workspace.preferences().consoleFontSize(), this);
    column->addWidget(m_input);

    connect(&workspace.session(), &RSession::statusChanged, this, &ConsolePane::statusChanged);
    connect(&workspace.preferences(), &Preferences::changed, this, [this](const QString &key) {
        if (key == QLatin1String("consoleFontSize"))
            m_input->setFontSize(m_workspace.preferences().consoleFontSize());
    });
    // The signal reports later changes only; this call sets the bar's visibility for the status
    // the session has already.
    statusChanged();
}

void ConsolePane::statusChanged()
{
    m_debugBar->setVisible(m_workspace.session().status().kind() == RSession::Status::Kind::Debugging);
}

void ConsolePane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::textBackground(palette()));
}

} // namespace vesk
