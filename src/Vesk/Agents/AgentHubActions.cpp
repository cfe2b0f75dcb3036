/*
 * Turns one-click requests from the rest of the window into messages to an agent. Each quick
 * action picks a profile, a fixed or composed text and at most one attachment, then goes through
 * quickAction, which gets a conversation from quickActionThread and sends to it. inlineAssist
 * takes a separate path: it adds its own conversation without selecting or revealing it, and
 * composes the request from the editor's state.
 */
#include "Agents/AgentHub.h"

#include "Agents/AgentThread.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Panes/EditorDocument.h"

namespace vesk {

AgentThread *AgentHub::quickActionThread(const AgentProfile &profile)
{
    AgentThread *thread = selectedThread();
    // Ids only: a profile edited since keeps its conversations. A busy one
    // keeps running beside the new one.
    const bool reusable = thread && thread->profile().id == profile.id && !thread->isBusy();
    // newThread selects what it makes, but it neither opens the assistant nor clears the attention
    // flag; reveal below does that for new and reused conversations alike.
    if (!reusable)
        thread = newThread(profile);
    reveal(thread);
    return thread;
}

void AgentHub::quickAction(const AgentProfile &profile, const QString &text,
                           std::optional<AgentAttachment::Kind> attachment)
{
    // Made at the call, so each request names its own context.
    QList<AgentAttachment> attachments;
    if (attachment)
        attachments << AgentAttachment{QUuid::createUuid(), std::move(*attachment)};
    // The conversation is revealed before the text is sent, so attentionNeeded finds it selected
    // and raises no alert for it while the application is active and the assistant is shown.
    quickActionThread(profile)->send(text, attachments);
}

void AgentHub::askFromConsole(const QString &text)
{
    quickAction(AgentProfile::analyst(), text, std::nullopt);
}

// Goes to the tutor, while fix sends the same kind of attachment to the analyst and asks for
// corrected code to be run. The two therefore don't share a conversation unless the profiles have
// the same id.
void AgentHub::explain(const RErrorInfo &error, const std::optional<QString> &code)
{
    quickAction(AgentProfile::tutor(), QStringLiteral("Explain this error and how to fix it."),
                AgentAttachment::Error{error, code});
}

void AgentHub::fix(const RErrorInfo &error, const std::optional<QString> &code)
{
    quickAction(AgentProfile::analyst(), QStringLiteral("Fix this error. Find the cause, then run the corrected code."),
                AgentAttachment::Error{error, code});
}

void AgentHub::improvePlot(int page)
{
    quickAction(AgentProfile::plotDesigner(), QStringLiteral("Improve this plot."), AgentAttachment::Plot{page});
}

void AgentHub::explainPlot(int page)
{
    quickAction(AgentProfile::tutor(),
                QStringLiteral("What does this plot show? Point out anything notable or misleading."),
                AgentAttachment::Plot{page});
}

void AgentHub::describe(const QString &object)
{
    // The object's name is placed between backticks as it is, and is also attached, so the request
    // names it in both places.
    quickAction(AgentProfile::analyst(),
                QStringLiteral("Give me a quick profile of `") + object
                    + QStringLiteral("`: structure, data quality issues, and the most interesting patterns."),
                AgentAttachment::Object{object});
}

void AgentHub::review(EditorDocument &script)
{
    // The editor's text as it is now, saved or not.
    quickAction(AgentProfile::reviewer(), QStringLiteral("Review this script."),
                AgentAttachment::Code{script.text(), script.title()});
}

void AgentHub::explain(const QString &code, const QString &source)
{
    quickAction(AgentProfile::tutor(), QStringLiteral("Explain this code step by step."),
                AgentAttachment::Code{code, source});
}

void AgentHub::writeReport()
{
    quickAction(AgentProfile::reporter(), QStringLiteral("Write an R Markdown report of what I did in this session."),
                std::nullopt);
}

// Chooses one of three requests, in this order: a non-empty selection, the whole document,
// insertion at the cursor. A selection wins even when wholeDocument is true. Each text names the
// propose_script_edit mode that belongs to its case, so a branch and its mode must change
// together.
void AgentHub::inlineAssist(const QString &instruction, EditorDocument &document, bool wholeDocument)
{
    // Without an editor on screen nothing is selected, and the caret line is
    // the one the editor last reported.
    QString selected;
    if (EditorSession *session = document.controller().session()) {
        const TextRange range = session->selection();
        // A range with location 10 and length 5 gives the characters at 10 to 14. A bare caret has
        // length 0 and gives an empty string, which leads to one of the other two cases.
        selected = session->text().mid(range.location, range.length);
    }
    QString text;
    QList<AgentAttachment> attachments;
    if (!selected.isEmpty()) {
        text = QStringLiteral("Rewrite the selected code: ") + instruction
            + QStringLiteral("\nCall propose_script_edit with mode replace_selection. Do not run the code. Keep your "
                             "reply to one sentence.");
        attachments << AgentAttachment{QUuid::createUuid(), AgentAttachment::Code{selected, document.title()}};
    } else if (wholeDocument) {
        text = QStringLiteral("Rewrite the whole active script: ") + instruction
            + QStringLiteral("\nCall propose_script_edit with mode replace_document and the complete new script. Do "
                             "not run the code. Keep your reply to one sentence.");
        attachments << AgentAttachment{QUuid::createUuid(), AgentAttachment::Code{document.text(), document.title()}};
    } else {
        // This case attaches no code; the agent is told the line number and has to look up the
        // rest with its tools.
        text = QStringLiteral("Write R code for this, to be inserted at the cursor (line ")
            + QString::number(document.controller().cursorLine()) + QStringLiteral(") of the active script: ")
            + instruction
            + QStringLiteral("\nInspect the workspace if needed, then call propose_script_edit with mode "
                             "insert_at_cursor. Do not run the code. Keep your reply to one sentence.");
    }
    // Never a reused one, and the sidebar keeps what it shows. The row
    // shows what the user asked for; the CLI gets the instructions too.
    AgentThread *thread = addThread(AgentProfile::analyst().inlineVariant());
    thread->send(instruction, attachments, text);
    // Set after the send, so observers of inlineAssistThreadChanged find a conversation that
    // already has its request. flushConversations leaves out this profile's id, so the
    // conversation isn't written to disk.
    setInlineAssistThread(thread);
}

} // namespace vesk
