#pragma once

#include "Agents/AgentStreamEvent.h"

#include <QList>
#include <QString>

namespace vesk::AgentStreamParser {

// The events of one standard-output line of the Claude Code CLI (without
// its line break). Pure: no state between lines, never fails; a line it
// cannot use gives no events.
QList<AgentStreamEvent> parse(const QString &line);

} // namespace vesk::AgentStreamParser
