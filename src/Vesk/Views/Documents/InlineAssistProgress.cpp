#include "Views/Documents/InlineAssistProgress.h"

#include "Agents/AgentThread.h"
#include "App/Workspace.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Console/BusySpinner.h"
#include "Views/Documents/OverlayCapsule.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vesk {

InlineAssistProgress::InlineAssistProgress(AgentThread &thread, std::function<void()> cancel, QWidget *parent)
    : QWidget(parent), m_thread(&thread), m_cancel(std::move(cancel))
{
    setObjectName(QStringLiteral("inlineAssistProgress"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    row->addWidget(new BusySpinner(12, this));
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(SystemFonts::system(12));
    row->addWidget(m_text);
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setFlat(true);
    m_stop->setFocusPolicy(Qt::NoFocus);
    m_stop->setAutoDefault(false);
    row->addWidget(m_stop);
    // The owner may delete the capsule from inside the call.
    connect(m_stop, &QPushButton::clicked, this, [cancel = m_cancel] {
        if (cancel)
            cancel();
    });
    connect(&thread, &AgentThread::activityChanged, this, &InlineAssistProgress::refresh);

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
    const std::optional<QString> activity = m_thread ? m_thread->activity() : std::nullopt;
    m_text->setText(activity && !activity->isEmpty() ? *activity : QStringLiteral("Working"));
    WidgetInk::setTextColor(m_text, SystemColors::secondaryLabel(palette()));
    m_stop->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; padding: 2px 4px; }")
                              .arg(SystemColors::accent(palette()).name()));
    adjustSize();
}

void InlineAssistProgress::paintEvent(QPaintEvent *)
{
    OverlayCapsule::paint(*this);
}

void InlineAssistProgress::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

} // namespace vesk
