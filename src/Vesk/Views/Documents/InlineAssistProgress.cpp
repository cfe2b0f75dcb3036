/*
 * Mirrors one agent conversation in a floating capsule. The constructor builds the whole row once,
 * spinner and warning symbol together, and refresh() then decides which of them shows, what the
 * text says and how the button is labelled. refresh() ends the construction and runs again on each
 * activity or state signal of the thread and on a palette change.
 */
#include "Views/Documents/InlineAssistProgress.h"

#include "Agents/AgentThread.h"
#include "App/Workspace.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Controls/BusySpinner.h"
#include "Views/SymbolView.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vesk {

InlineAssistProgress::InlineAssistProgress(AgentThread &thread, std::function<void()> cancel, QWidget *parent)
    : Capsule(parent, Look::floating), m_thread(&thread), m_cancel(std::move(cancel))
{
    setObjectName(QStringLiteral("inlineAssistProgress"));
    setMaximumWidth(widest);
    QHBoxLayout *row = this->row();
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    m_spinner = new BusySpinner(12, this);
    row->addWidget(m_spinner);
    m_warning = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 12, &SystemColors::red, this);
    m_warning->setFixedSize(14, 14);
    row->addWidget(m_warning);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(SystemFonts::system(12));
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setFlat(true);
    m_stop->setFocusPolicy(Qt::NoFocus);
    m_stop->setAutoDefault(false);
    row->addWidget(m_stop);
    // The owner may delete the capsule from inside the call.
    connect(m_stop, &QPushButton::clicked, this, [cancel = m_cancel] {
        // The lambda carries its own copy of the callback, so the call does not depend on m_cancel
        // still existing. With an empty callback the button does nothing.
        if (cancel)
            cancel();
    });
    connect(&thread, &AgentThread::activityChanged, this, &InlineAssistProgress::refresh);
    connect(&thread, &AgentThread::stateChanged, this, &InlineAssistProgress::refresh);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 50));
    setGraphicsEffect(shadow);
    refresh();
}

QString InlineAssistProgress::text() const
{
    return m_text->text();
}

void InlineAssistProgress::refresh()
{
    // m_thread turns null by itself when the thread is destroyed. The capsule then counts as not
    // failed and falls back to "Working".
    const auto *failure = m_thread ? std::get_if<AgentThreadState::Failed>(&m_thread->state().value) : nullptr;
    m_failed = failure != nullptr;
    m_spinner->setVisible(!m_failed);
    m_warning->setVisible(m_failed);
    if (m_failed) {
        m_text->setText(failure->message);
    } else {
        const std::optional<QString> activity = m_thread ? m_thread->activity() : std::nullopt;
        m_text->setText(activity && !activity->isEmpty() ? *activity : QStringLiteral("Working"));
    }
    m_stop->setText(m_failed ? QStringLiteral("Close") : QStringLiteral("Stop"));
    // The colours are resolved from the palette here and stored as fixed values, in the style
    // sheet below too, which is why a palette change has to run refresh() again.
    WidgetInk::setTextColor(m_text, m_failed ? SystemColors::red(palette()) : SystemColors::secondaryLabel(palette()));
    m_stop->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; padding: 2px 4px; }")
                              .arg(SystemColors::accent(palette()).name()));
    // The new text may be longer or shorter than the last, so the capsule takes its size anew.
    adjustSize();
}

void InlineAssistProgress::changeEvent(QEvent *event)
{
    Capsule::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

} // namespace vesk
