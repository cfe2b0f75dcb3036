/*
 * Decides from plain values whether Run and Stop are enabled and what Run's tooltip says, without
 * holding any state.
 */
#include "Views/Window/RunControlState.h"

#include "Keys/KeyBindings.h"

namespace vesk::RunControlState {

bool runEnabled(const std::optional<CodeLanguage> &selectedScript, const RSession::Status &status)
{
    return selectedScript && status.isReady();
}

QString runHelp(const std::optional<CodeLanguage> &selectedScript)
{
    // An empty optional never equals a language, so having no script selected gives the "Source
    // the script" text.
    const bool knit = selectedScript == CodeLanguage::rMarkdown;
    return KeyBindings::withShortcut(knit ? QStringLiteral("Knit the document") : QStringLiteral("Source the script"),
                                     KeyCommand::sourceOrKnit);
}

// Running code or a prompt for input is enough alone. A request's activity counts only while R is
// busy or idle, so it cannot enable Stop once R has stopped.
bool stopEnabled(bool isExecuting, const RSession::Status &status, const QString &requestActivity)
{
    // Idle with an activity: a background R works for a request.
    return isExecuting || status.kind() == RSession::Status::Kind::WaitingForInput ||
           (!requestActivity.isEmpty() &&
            (status.kind() == RSession::Status::Kind::Busy || status.kind() == RSession::Status::Kind::Idle));
}

} // namespace vesk::RunControlState
