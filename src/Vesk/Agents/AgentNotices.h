#pragma once

#include <QString>

namespace vesk {

// The words a conversation says of itself, in one place: the notice rows
// it adds to its transcript, the failure rows of a CLI that cannot go on,
// and the status lines shown while it works.
namespace AgentNotices {

// ---- notice rows ----

// The row under the rows of a turn the user stopped.
QString stopped();
// The row after messages a Stop dropped before they reached the CLI.
QString notSent(qsizetype count);
// The row above the message a fresh session takes after a resume failed.
QString freshStart();
// The line a saved record ends with while a reply is still coming.
QString cutReply();
// The row that says the CLI could not reach the workspace's tools;
// `status` is the CLI's word for the tool server ("failed", "pending").
QString toolsNotConnected(const QString &status);

// ---- logging in ----

// How to log the CLI in, which only its own prompt can do: the answer to
// "/login" typed in the composer.
QString loginInstructions();
// Whether the CLI's failure says it is not logged in (it sends the user to
// its /login), and the failure row that says what to do instead.
bool isLoginProblem(const QString &text);
QString loginFailure(const QString &text);

// ---- failures ----

// A CLI that ended while it had work: its status, the last lines of its
// standard error, and advice when they say it is too old for Vesk.
QString unexpectedExit(qint32 status, const QString &standardError);

// ---- status lines ----

QString thinking();
QString stopping();
QString starting(const QString &profileName);
// While an approval card of the turn waits for the user.
QString waitingForYou();
// Under a message that waits behind a turn whose approval card waits: the
// message goes once the card is answered and the turn has ended.
QString waitingForApproval();

} // namespace AgentNotices

} // namespace vesk
