/*
 * Builds the sentences shown to the user as plain QString values and keeps no state, so the calls
 * can come in any order. Most are fixed text; some splice in a count, a status word or a profile
 * name. The failure texts decide by searching the CLI's own output for phrases, so their result
 * depends on the CLI's wording, and loginFailure ends with the same instructions that answer a
 * typed /login.
 */
#include "Agents/AgentNotices.h"

namespace vesk {

QString AgentNotices::stopped()
{
    return QStringLiteral("Stopped.");
}

QString AgentNotices::notSent(qsizetype count)
{
    // One message has its own sentence because the other form puts the number before a plural: 3
    // gives "the last 3 messages". A count of 0 would also take the plural form.
    if (count == 1)
        return QStringLiteral("Not sent: the conversation was stopped before this message reached the agent.");
    return QStringLiteral("Not sent: the conversation was stopped before the last ") + QString::number(count)
        + QStringLiteral(" messages reached the agent.");
}

QString AgentNotices::freshStart()
{
    return QStringLiteral("Earlier messages are shown here but the agent starts fresh.");
}

QString AgentNotices::cutReply()
{
    return QStringLiteral("Vesk closed before this reply was complete.");
}

QString AgentNotices::toolsNotConnected(const QString &status)
{
    return QStringLiteral("Workspace tools are ") + status + QStringLiteral("; the agent may not see your session.");
}

QString AgentNotices::loginInstructions()
{
    return QStringLiteral("To log in, open a terminal, run \u201Cclaude\u201D and type /login there; the agents in Vesk "
                          "use that login. To use another Claude Code CLI, set its path in Settings \u203A Agents.");
}

bool AgentNotices::isLoginProblem(const QString &text)
{
    return text.contains(QStringLiteral("/login"), Qt::CaseInsensitive);
}

QString AgentNotices::loginFailure(const QString &text)
{
    // The CLI's own words up to its advice, which is for its own prompt.
    QString problem = text.section(QStringLiteral(" \u00B7 "), 0, 0).trimmed();
    // For "Not signed in · Please run /login" the part before the first separator, "Not signed
    // in", is kept. Text without the separator comes through whole, so advice to use /login could
    // still be in it; the fixed sentence then takes its place, as it does when nothing is left.
    if (problem.isEmpty() || problem.contains(QStringLiteral("/login"), Qt::CaseInsensitive))
        problem = QStringLiteral("Claude Code is not logged in");
    // The instructions follow as a new sentence, so the problem must end in exactly one full stop.
    if (!problem.endsWith(u'.'))
        problem += u'.';
    return problem + u' ' + loginInstructions();
}

QString AgentNotices::unexpectedExit(qint32 status, const QString &standardError)
{
    QString message = QStringLiteral("Claude Code stopped unexpectedly (status ") + QString::number(status)
        + QStringLiteral(").");
    if (!standardError.isEmpty())
        message += u'\n' + standardError;
    // Either phrase anywhere in the standard error is enough. The advice is added after the quoted
    // lines, so the CLI's own words stay visible above it.
    if (standardError.contains(QStringLiteral("unknown option"), Qt::CaseInsensitive)
        || standardError.contains(QStringLiteral("unknown argument"), Qt::CaseInsensitive)) {
        message += QStringLiteral("\nYour Claude Code CLI may be too old for Vesk. Update it with \u201Cclaude "
                                  "update\u201D in a terminal.");
    }
    return message;
}

QString AgentNotices::thinking()
{
    return QStringLiteral("Thinking");
}

QString AgentNotices::stopping()
{
    return QStringLiteral("Stopping");
}

QString AgentNotices::starting(const QString &profileName)
{
    return QStringLiteral("Starting ") + profileName;
}

QString AgentNotices::waitingForYou()
{
    return QStringLiteral("Waiting for you");
}

QString AgentNotices::waitingForApproval()
{
    return QStringLiteral("Waiting for your approval");
}

} // namespace vesk
