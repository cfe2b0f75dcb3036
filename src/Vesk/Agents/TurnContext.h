#pragma once

#include "Agents/AgentAttachment.h"
#include "Agents/AgentContext.h"
#include "JSONValue.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace vesk {

class AgentHub;

// The context block a turn of a conversation begins with: a summary of the
// live session and what the user attached, with an image block for each
// readable plot. Owned by its conversation. Main thread only.
class TurnContext {
public:
    // The content blocks of one user message.
    using Turn = JSONValue::Array;

    static constexpr int objectLimit = 40;
    static constexpr double imageSize = 1400;

    // `owner` is the conversation: no answer of R reaches a build after it
    // is gone.
    TurnContext(QObject &owner, std::shared_ptr<const AgentContext> context, QPointer<AgentHub> hub);

    // The content blocks of a turn: an image block per readable plot
    // attachment, then one text block with the context and the text.
    void build(const QString &text, const QList<AgentAttachment> &attachments,
               std::function<void(const Turn &turn)> done);
    // The summary of the live session; empty once the window is gone.
    QString sessionSummary() const;

private:
    struct Build;
    void proceed(const std::shared_ptr<Build> &build);
    const AgentContext *context() const { return AgentContext::live(m_context); }

    QObject &m_owner;
    std::shared_ptr<const AgentContext> m_context;
    QPointer<AgentHub> m_hub;
};

} // namespace vesk
