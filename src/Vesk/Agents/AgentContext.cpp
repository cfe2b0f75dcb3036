/*
 * Lends out a context only while its owner still exists.
 */
#include "Agents/AgentContext.h"

namespace vesk {

const AgentContext *AgentContext::live(const std::shared_ptr<const AgentContext> &context)
{
    return context && context->owner ? context.get() : nullptr;
}

} // namespace vesk
