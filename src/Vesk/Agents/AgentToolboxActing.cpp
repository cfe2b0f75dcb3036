// The acting tools of AgentToolbox: running code and installing packages
// after the user's approval, and proposing script edits for review.
#include "Agents/AgentToolbox.h"

#include "Agents/AgentApproval.h"
#include "Agents/AgentProfile.h"
#include "Agents/AgentThread.h"
#include "GraphemeText.h"
#include "Console/ANSIText.h"
#include "Documents/ScriptProposal.h"
#include "MCP/MCPCancellation.h"
#include "Panes/DocumentStore.h"
#include "Panes/InstallOutcome.h"
#include "Panes/PackageStore.h"
#include "Panes/PlotStore.h"
#include "R/ExecResult.h"
#include "R/ExecOrigin.h"
#include "R/RErrorInfo.h"
#include "R/RLiteral.h"

#include <QTextBoundaryFinder>
#include <QTimer>

namespace vesk {

namespace {

// Head and tail add up to the limit, so the count of omitted characters is simply the length minus
// outputLimit. Changing one of the three means changing another: were the sum smaller, the note
// would report too few characters cut.
constexpr qsizetype outputLimit = 16000;
constexpr qsizetype outputHead = 4000;
constexpr qsizetype outputTail = 12000;
constexpr qsizetype warningLimit = 10;

// The output with its middle cut out past the limit, counted in
// user-perceived characters.
QString boundedOutput(const QString &out)
{
    // The lookups below depend on this return: past it there are more than 16000 characters, so
    // both the head index and the tail index fall inside the list.
    if (!GraphemeText::isLongerThan(out, outputLimit))
        return out;
    QList<qsizetype> boundaries; // the offset where each character starts
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, out);
    // Offset 0 is recorded first because the finder only reports boundaries after its position.
    // The end of the text is left out, which makes the size of the list equal to the number of
    // characters.
    for (qsizetype at = 0; at >= 0 && at < out.size(); at = finder.toNextBoundary())
        boundaries << at;
    const qsizetype length = boundaries.size();
    // Cutting at recorded offsets keeps surrogate pairs and combining marks whole. With 20000
    // characters, the text up to character 4000 and from character 8000 on is kept, and the note
    // says 4000 were omitted.
    return out.left(boundaries.at(outputHead)) + QStringLiteral("\n\u2026 (") + QString::number(length - outputLimit)
        + QStringLiteral(" characters omitted) \u2026\n") + out.mid(boundaries.at(length - outputTail));
}

// The trimming rule for printed output. Spaces are not in it, so the indentation of a first line,
// such as the header of a printed table, is kept.
bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Why a run failed, in R's words, for its approval card; none when it ran
// to its end.
std::optional<QString> runFailure(const ExecResult &result)
{
    // Tested first, so that a result which carries an error shows R's message even if it is also
    // marked as interrupted or not ok.
    if (result.error)
        return result.error->message;
    // A result that is not ok but has no error is reported as an interruption too, so it never
    // passes for a finished run.
    if (result.interrupted || !result.ok)
        return QStringLiteral("The run was interrupted.");
    return std::nullopt;
}

// Why an approved call ran nothing, for its card.
QString emptyCodeReason()
{
    // Meant for the card only; runCode() gives the agent a longer text that also tells it what to
    // do next.
    return QStringLiteral("the code was empty, so nothing ran");
}
QString stoppedReason()
{
    return QStringLiteral("the conversation stopped before it ran");
}

} // namespace

// Builds the text the agent reads about a run, as sections with a blank line between them. The
// code is quoted only after an edit, because the agent otherwise knows what it sent. The output
// section is there even when nothing was printed, so silence is stated and not left to be guessed.
QString AgentToolbox::describe(const ExecResult &result, const QString &code, bool edited)
{
    QStringList sections;
    if (edited)
        sections << QStringLiteral("The user edited the code before running it:\n```r\n") + code + QStringLiteral("\n```");
    // Escape sequences go before the trimming and the measuring. They do not use up the limit, and
    // output made only of escapes and line breaks counts as none.
    const QString out = GraphemeText::trimmed(ANSIText::strip(result.output), isLineBreak);
    sections << (out.isEmpty() ? QStringLiteral("No printed output.") : QStringLiteral("Output:\n") + boundedOutput(out));
    // Only the first ten warnings are listed; mid() also accepts a shorter list.
    if (!result.warnings.isEmpty())
        sections << QStringLiteral("Warnings:\n- ") + result.warnings.mid(0, warningLimit).join(QStringLiteral("\n- "));
    if (result.error)
        sections << describe(*result.error);
    else if (result.interrupted)
        sections << QStringLiteral("The run was interrupted.");
    if (!result.plots.isEmpty()) {
        QStringList plots;
        for (const qint64 id : result.plots)
            plots << QStringLiteral("plot ") + QString::number(id);
        sections << QStringLiteral("Plots drawn: ") + plots.join(QStringLiteral(", "))
                + QStringLiteral(" (the last one is attached).");
    }
    return sections.join(QStringLiteral("\n\n"));
}

// Recognises a refusal by its words. runCode() and installPackages() pass these same two messages
// to askFirst(), which answers with them, so both sides must keep taking the text from the same
// functions.
bool AgentToolbox::isDeclined(const QString &result)
{
    // The CLI may wrap the text it was given.
    return result.contains(declinedRunMessage()) || result.contains(declinedInstallMessage());
}

// Hands the outcome to the approval behind the card, where no failure means that the run
// succeeded. The thread may be gone by the time R is done, and then there is no card left to
// update.
void AgentToolbox::ApprovedCard::reportRun(const std::optional<QString> &failure) const
{
    if (thread)
        thread->approvals().reportRun(*id, failure);
}

// Puts the code before the user and calls `approved` with the text they agreed to, which may
// differ from `code`. A refusal is answered here through `done`; once `approved` is called,
// answering is its duty. The thread is used without a test, so callers check m_thread first.
void AgentToolbox::askFirst(AgentApproval::Kind kind, const QString &code, const std::optional<QString> &purpose,
                            const std::shared_ptr<MCPCancellation> &cancellation, const QString &declined,
                            const MCPToolCompletion &done, Approved approved)
{
    const QPointer<AgentToolbox> self(this);
    // The callback needs the approval's id, but request() only returns it after the callback has
    // been built. Both therefore share one QUuid, which starts out null and is filled in by the
    // assignment below.
    const ApprovedCard card{m_thread, std::make_shared<QUuid>()};
    *card.id = m_thread->approvals().request(
        kind, code, purpose, cancellation,
        [self, card, declined, done, approved = std::move(approved)](const std::optional<QString> &answer) {
            // No text at all means no approval. An empty text is different: it was approved, and
            // passes on to the caller to handle.
            if (!answer) {
                done(MCPToolResult::error(declined));
                return;
            }
            // The user agreed, but the toolbox was destroyed in the meantime. The card is told
            // that nothing ran, and the agent's call is still answered so that it does not hang.
            if (!self) {
                card.reportRun(stoppedReason());
                done(MCPToolResult::error(closedMessage()));
                return;
            }
            approved(*self, *answer, card);
        });
}

// Calls `finished` on the closed path as well, with a cancelled result, so callers report to the
// card and answer the agent in one place.
void AgentToolbox::runApproved(const QString &code, const std::function<void(const ExecResult &)> &finished)
{
    // The conversation may have closed while the user decided: nothing of
    // it runs any more, Auto-run or not.
    if (!m_thread || m_thread->isClosed() || !context()) {
        finished(ExecResult::cancelled());
        return;
    }
    context()->run(code, ExecOrigin::agent(m_thread->profile().name), finished);
}

// Checks the arguments, asks the user, runs the approved text and answers with its description,
// adding the picture of the last plot when there is one. Each path ends in a single call of
// `done`.
void AgentToolbox::runCode(const JSONValue &arguments, const std::shared_ptr<MCPCancellation> &cancellation,
                           const MCPToolCompletion &done)
{
    const std::optional<QString> code = arguments["code"].string();
    if (!code || code->trimmed().isEmpty()) {
        done(MCPToolResult::error(QStringLiteral("Missing code.")));
        return;
    }
    if (!m_thread || !context()) {
        done(MCPToolResult::error(QStringLiteral("No workspace.")));
        return;
    }
    // The callbacks hold the context themselves, since they can outlive the toolbox. Holding it
    // does not mean that the workspace is still open, so they go through AgentContext::live()
    // before each use.
    const std::shared_ptr<const AgentContext> context = m_context;
    askFirst(
        AgentApproval::Kind::RunCode, *code, arguments["purpose"].string(), cancellation, declinedRunMessage(), done,
        [context, code = *code, done](AgentToolbox &self, const QString &approved, const ApprovedCard &card) {
            // The user can empty the code on the card and still approve it.
            if (approved.trimmed().isEmpty()) {
                card.reportRun(emptyCodeReason());
                done(MCPToolResult::error(
                    QStringLiteral("The user cleared the code, so nothing ran. Ask what they would like instead.")));
                return;
            }
            // An exact comparison: even a changed space counts as an edit, and describe() then
            // quotes the text that ran.
            const bool edited = approved != code;
            self.runApproved(approved, [context, card, ran = approved, edited, done](const ExecResult &result) {
                // The card learns the outcome before any plot is drawn, so it does not wait for
                // the picture.
                card.reportRun(runFailure(result));
                // Only an R error marks the call as failed. An interrupted run without one is an
                // ordinary result whose text mentions the interruption.
                MCPToolResult answer{{MCPContent::text(describe(result, ran, edited))}, result.error.has_value()};
                const AgentContext *live = AgentContext::live(context);
                if (result.plots.isEmpty() || !live) {
                    done(answer);
                    return;
                }
                // Must be the last page, because describe() has told the agent that the last one
                // is attached.
                const qint64 last = result.plots.last();
                // R recorded the page; its picture may still be to draw.
                const auto attach = [context, last, answer, done](bool) {
                    MCPToolResult withPlot = answer;
                    // Drawing may end much later, so the workspace and the page are looked up
                    // again. If either is gone, or the file cannot be read, the agent still gets
                    // the text.
                    const AgentContext *now = AgentContext::live(context);
                    const PlotStore::Page *page = now ? now->plots.page(last) : nullptr;
                    if (page) {
                        if (const std::optional<QByteArray> png = pngData(page->file.toLocalFile(), runImageSize))
                            withPlot.content << MCPContent::image(*png, QStringLiteral("image/png"));
                    }
                    done(withPlot);
                };
                // Without a drawing function the file is read as it stands. The flag passed to
                // attach() is not used; whether the image can be read decides.
                if (live->drawPlot)
                    live->drawPlot(last, nullptr, attach);
                else
                    attach(true);
            });
        });
}

// Needs no approval card, because the proposal itself is what the user accepts or discards. The
// call is answered as soon as the proposal is shown, so success does not mean that the edit was
// accepted.
void AgentToolbox::proposeEdit(const JSONValue &arguments, const MCPToolCompletion &done)
{
    const std::optional<QString> code = arguments["code"].string();
    const std::optional<QString> raw = arguments["mode"].string();
    // A word that is no known mode ends in the same error as a missing one.
    const std::optional<ScriptProposal::Mode> mode = raw ? ScriptProposal::modeFromRawValue(*raw) : std::nullopt;
    if (!code || !mode) {
        done(MCPToolResult::error(QStringLiteral("Missing mode or code.")));
        return;
    }
    if (!context() || !m_thread) {
        done(MCPToolResult::error(QStringLiteral("No workspace.")));
        return;
    }
    const bool newDocument = *mode == ScriptProposal::Mode::newDocument;
    // The other modes change an existing script, so one must be selected; a new document needs
    // none.
    if (!newDocument) {
        const std::optional<OpenItem> selected = context()->documents.selected();
        if (!selected || !selected->isScript()) {
            done(MCPToolResult::error(QStringLiteral("No script is open; use mode new_document.")));
            return;
        }
    }
    ScriptProposal proposal(m_thread->profile().name, *mode, *code, arguments["title"].string(),
                            arguments["explanation"].string());
    // A refusal here means that an earlier proposal is still waiting for the user.
    if (!context()->propose(proposal)) {
        done(MCPToolResult::error(QString(ScriptProposal::pendingMessage)));
        return;
    }
    done(MCPToolResult::text(newDocument ? QStringLiteral("Opened a new document with your content.")
                                         : QStringLiteral("Shown in the editor; the user will accept or discard it.")));
}

// Builds the install command from the package names, asks the user, runs it, and then judges
// success by what R's library holds as well as by the run itself.
void AgentToolbox::installPackages(const JSONValue &arguments, const std::shared_ptr<MCPCancellation> &cancellation,
                                   const MCPToolCompletion &done)
{
    QStringList names;
    // Elements that are empty or not strings are dropped: from "dplyr", "" and 3 only dplyr is
    // left. A list with nothing left is treated as missing.
    if (const JSONValue::Array *list = arguments["packages"].array()) {
        for (const JSONValue &element : *list) {
            if (const std::optional<QString> name = element.string(); name && !name->isEmpty())
                names << *name;
        }
    }
    if (names.isEmpty() || !m_thread || !context()) {
        done(MCPToolResult::error(QStringLiteral("Missing packages.")));
        return;
    }
    QStringList literals;
    for (const QString &name : std::as_const(names))
        literals << RLiteral::string(name);
    const QString command = QStringLiteral("install.packages(c(") + literals.join(QStringLiteral(", "))
        + QStringLiteral("))");
    const std::shared_ptr<const AgentContext> context = m_context;
    askFirst(
        AgentApproval::Kind::Install, command, QStringLiteral("Install ") + names.join(QStringLiteral(", ")),
        cancellation, declinedInstallMessage(), done,
        [context, command, names, done](AgentToolbox &self, const QString &, const ApprovedCard &card) {
            // The command runs as built, whatever text the approval holds.
            self.runApproved(command, [context, card, command, names, done](const ExecResult &result) {
                // `listing` is R's library after the run, when it was read.
                const auto finish = [context, card, command, result, done](
                                        const std::optional<QString> &failure,
                                        const std::optional<Result<JSONValue>> &listing) {
                    // Both endings of an installation come through here, so the card, the packages
                    // pane and the agent are served in the same order whichever way it went.
                    card.reportRun(failure);
                    if (const AgentContext *live = AgentContext::live(context)) {
                        // The packages pane catches up on a turn of its own,
                        // from the listing already read when there is one;
                        // the agent does not wait for it.
                        QTimer::singleShot(0, live->owner.data(), [context, listing] {
                            if (const AgentContext *still = AgentContext::live(context)) {
                                if (listing)
                                    still->packages.takeListing(*listing);
                                else
                                    still->packages.refresh();
                            }
                        });
                    }
                    // A failed installation is the call's failure, whatever R
                    // made of it, so the agent and the tool row see it as one.
                    done(MCPToolResult{{MCPContent::text(describe(result, command, false))}, failure.has_value()});
                };
                const AgentContext *live = AgentContext::live(context);
                // With a failed run or a closed workspace the library is not asked, and the
                // verdict rests on the result alone.
                if (runFailure(result) || !live) {
                    finish(InstallOutcome::failure(result, names, std::nullopt), std::nullopt);
                    return;
                }
                // What R's library holds now decides, as the session sees it.
                live->session.request(QStringLiteral("packages"), {}, {}, live->owner.data(),
                                      [result, names, finish](const Result<JSONValue> &reply) {
                                          // install.packages() can end with a mere warning when a
                                          // package could not be installed, so a run without an
                                          // error proves nothing yet. The one reply serves twice:
                                          // its names settle the verdict, and the whole of it goes
                                          // to the packages pane, which saves a second request.
                                          finish(InstallOutcome::failure(result, names,
                                                                         InstallOutcome::installedNames(reply)),
                                                 reply);
                                      });
            });
        });
}

} // namespace vesk
