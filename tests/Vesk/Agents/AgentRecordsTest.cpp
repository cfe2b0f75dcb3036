/*
 * Checks the values a conversation is built from: its attachments and its state. Labels and
 * symbols are derived from an attachment's kind, so the first table needs no conversation and
 * gives each attachment a random id. The second test shows that equality takes in both the id and
 * the whole kind, down to a traceback line. The last one fixes which states count as busy.
 */
#include "Agents/AgentAttachment.h"
#include "Agents/AgentThreadState.h"

#include "QtPrinters.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace vesk;
using A = AgentAttachment;

TEST(AgentAttachment, LabelAndSymbolTable)
{
    struct Case {
        const char *name;
        A::Kind kind;
        QString label;
        QString symbol;
    };
    // Lines are line feeds plus one, so empty code has 1 line and "x\n" has 2. A Saved attachment
    // shows its stored label unchanged and picks the symbol by an exact, case-sensitive word;
    // other words get the paperclip.
    const Case cases[] = {
        {"two lines", A::Code{"x <- 1\ny <- 2", "analysis.R"}, QStringLiteral("analysis.R · 2 lines"), "text.alignleft"},
        {"one line", A::Code{"x", "analysis.R"}, QStringLiteral("analysis.R · 1 line"), "text.alignleft"},
        {"empty code", A::Code{"", "Untitled"}, QStringLiteral("Untitled · 1 line"), "text.alignleft"},
        {"final line feed", A::Code{"x\n", "s.R"}, QStringLiteral("s.R · 2 lines"), "text.alignleft"},
        {"object", A::Object{"my data"}, "my data", "tablecells"},
        {"plot", A::Plot{12}, "Plot 12", "chart.xyaxis.line"},
        {"error", A::Error{RErrorInfo{"object 'x' not found", QStringLiteral("f()"), {}, false}, std::nullopt},
         "Last error", "exclamationmark.triangle"},
        {"saved plot", A::Saved{"plot", "Plot 3"}, "Plot 3", "chart.xyaxis.line"},
        {"saved error", A::Saved{"error", "Last error"}, "Last error", "exclamationmark.triangle"},
        {"saved code", A::Saved{"code", "a · 1 line"}, "a · 1 line", "text.alignleft"},
        {"saved object", A::Saved{"object", "df"}, "df", "tablecells"},
        {"saved other case", A::Saved{"Plot", "Plot 3"}, "Plot 3", "paperclip"},
        {"saved unknown word", A::Saved{"file", "notes.txt"}, "notes.txt", "paperclip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const A attachment{QUuid::createUuid(), c.kind};
        EXPECT_EQ(attachment.label(), c.label);
        EXPECT_EQ(attachment.symbol(), c.symbol);
    }
}

TEST(AgentAttachment, IdentityAndEquality)
{
    const A first{QUuid::createUuid(), A::Plot{3}};
    const A second{QUuid::createUuid(), A::Plot{3}};
    EXPECT_NE(first, second);
    EXPECT_EQ(first.kind, second.kind);
    const A errorA{first.id, A::Error{RErrorInfo{"m", std::nullopt, {RFrame{"f()", std::nullopt, 2}}, false}, QStringLiteral("f()")}};
    A errorB = errorA;
    // Changes one line number deep inside the copy, so equality has to compare the traceback and
    // not just the message.
    std::get<A::Error>(errorB.kind).info.traceback.first().line = 3;
    EXPECT_NE(errorA, errorB);
    // Five values go in and first is repeated, which leaves 4. The two errors share the id of
    // first, so an id alone does not make elements equal.
    const QSet<A> set{first, second, errorA, errorB, first};
    EXPECT_EQ(set.size(), 4);
}

TEST(AgentThreadState, EqualityAndBusy)
{
    using S = AgentThreadState;
    EXPECT_EQ(S::failed("no"), S::failed("no"));
    EXPECT_NE(S::failed("no"), S::failed("other"));
    EXPECT_NE(S::failed("no"), S::idle());
    EXPECT_EQ(S(), S::idle());
    struct Case {
        S state;
        bool busy;
    };
    // Waiting for approval counts as busy although the CLI is then waiting for the user; a failed
    // conversation is free to take a message.
    for (const Case &c : {Case{S::failed("x"), false}, Case{S::idle(), false}, Case{S::starting(), true},
                          Case{S::working(), true}, Case{S::waitingForApproval(), true}}) {
        EXPECT_EQ(c.state.isBusy(), c.busy);
    }
}
