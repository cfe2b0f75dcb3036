// The kernel's requests behind completion, signature hints and the help
// topics, through RSession on the real R.
#include "LiveRSession.h"

#include "R/RLiteral.h"
#include "ValueAssertions.h"

#include <QTemporaryDir>

using namespace vesk;
using vesk::test::LiveRSession;

namespace {

// What complete() takes out of one JSON answer. A default Reply, with no items, also stands for a
// request that failed.
struct Reply {
    QString token;
    // text → kind
    QMap<QString, QString> items;
    // Texts in the order they arrived, duplicates included. The map sorts by key and holds one
    // kind per text, so neither can be read back from it.
    QStringList order;
};

// Sends the line as if the caret stood at its end. A failure is recorded here and an empty Reply
// returned, so the caller's own checks still run.
Reply complete(LiveRSession &r, const QString &line)
{
    const Result<JSONValue> answer = r.ask(QStringLiteral("complete"), {RArgument(line)});
    EXPECT_HAS_VALUE(answer) << line.toStdString() << ": " << (answer ? "" : answer.error().message.toStdString());
    Reply reply;
    if (!answer)
        return reply;
    // The marker keeps a missing token apart from an empty one, which is the right answer after
    // "df$".
    reply.token = (*answer)["token"].string().value_or(QStringLiteral("<none>"));
    if (const JSONValue::Array *items = (*answer)["items"].array()) {
        for (const JSONValue &item : *items) {
            const QString text = item["text"].string().value_or(QString());
            reply.items.insert(text, item["kind"].string().value_or(QString()));
            reply.order.append(text);
        }
    }
    return reply;
}

std::optional<QString> signature(LiveRSession &r, const QString &name)
{
    const Result<JSONValue> answer = r.ask(QStringLiteral("signature"), {RArgument(name)});
    if (!answer)
        return std::nullopt;
    return (*answer)["signature"].string();
}

} // namespace

TEST(EditorRequests, CompletionUsesRsEngineWithTheTokenAfterTheLastQualifier)
{
    QTemporaryDir dir;
    // The file only has to exist. The temporary QFile creates it and closes it at the end of the
    // statement, leaving it empty.
    QFile(dir.filePath(QStringLiteral("measures.csv"))).open(QIODevice::WriteOnly);
    LiveRSession r;
    ASSERT_TRUE(r.run(QStringLiteral("df <- data.frame(alpha = 1, beta = 'x'); lst <- list(first = 1)\n"
                                     "meas <- 3; `my fun` <- function(a) a")).ok);

    // One line to complete. Items beyond those in `has` are accepted, because the session offers
    // more than the test can list; only those in `lacks` must be absent.
    struct Case {
        const char *name;
        QString line;
        QString token;
        QList<std::pair<QString, QString>> has; // text, kind
        QStringList lacks;
    };
    const QString folder = dir.path() + QLatin1Char('/');
    // The token is the part of the line an item replaces. For "df$al" it is "al" and the item is
    // "alpha", not "df$alpha"; inside a string it is the whole path typed so far, so the file item
    // carries the folder too.
    const Case cases[] = {
        {"a name", "x <- mea", "mea", {{"mean", "function"}, {"meas", "variable"}}, {}},
        {"columns after $", "df$", "", {{"alpha", "column"}, {"beta", "column"}}, {"df$alpha"}},
        {"a column begun", "df$al", "al", {{"alpha", "column"}}, {"beta"}},
        {"list names after $", "lst$", "", {{"first", "variable"}}, {}},
        {"exports after ::", "stats::", "", {{"sd", "function"}, {"lm", "function"}}, {"stats::sd"}},
        {"an export begun", "stats::s", "s", {{"sd", "function"}}, {}},
        {"internals after :::", "utils:::.complete", ".complete", {{".completeToken", "function"}}, {}},
        {"packages in library()", "library(st", "st", {{"stats", "namespace"}}, {}},
        {"data sets", "mtc", "mtc", {{"mtcars", "data"}}, {}},
        {"reserved words", "whil", "whil", {{"while", "keyword"}}, {}},
        {"arguments, without the dots", "mean(", "", {{"x = ", "argument"}, {"trim = ", "argument"}},
         {"...=", "... = ", "x="}},
        {"files in a string", "read.csv(\"" + folder + "meas", folder + "meas",
         {{folder + "measures.csv", "file"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = complete(r, c.line);
        EXPECT_EQ(reply.token, c.token);
        for (const auto &[text, kind] : c.has) {
            // A missing item ends the whole test, and the message lists what did arrive. A wrong
            // kind only fails its case.
            ASSERT_TRUE(reply.items.contains(text)) << text.toStdString() << " not in "
                                                    << reply.order.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(reply.items.value(text), kind) << text.toStdString();
        }
        for (const QString &text : c.lacks)
            EXPECT_FALSE(reply.items.contains(text)) << text.toStdString();
        // Every item replaces the token the reply names.
        if (c.token.size() > 0 && !reply.order.isEmpty()) {
            // Only the first item is compared, ignoring case.
            EXPECT_TRUE(reply.order.first().startsWith(c.token, Qt::CaseInsensitive))
                << reply.order.first().toStdString();
        }
    }
}

TEST(EditorRequests, CompletionLoadsTheNamespaceBeforeDoubleColonAsTheConsoleDoes)
{
    LiveRSession r;
    // Without this precondition the last check would also pass in a session that had the namespace
    // loaded from the start.
    ASSERT_TRUE(r.run(QStringLiteral("stopifnot(!'tools' %in% loadedNamespaces())")).ok);
    // The items are not looked at; what counts is the side effect the request leaves in the
    // session.
    const Result<JSONValue> loaded = r.ask(QStringLiteral("complete"), {RArgument(QStringLiteral("tools::file_ext"))});
    ASSERT_HAS_VALUE(loaded);
    ASSERT_TRUE(r.run(QStringLiteral("stopifnot('tools' %in% loadedNamespaces())")).ok);
}

TEST(EditorRequests, SignatureComesFromTheFormalsOfAFunctionFoundByName)
{
    LiveRSession r;
    // `c` now names a string that masks the base function, and touch() counts its calls in the
    // global `hits` while returning a real function.
    ASSERT_TRUE(r.run(QStringLiteral("`my fun` <- function(a, b = c(1, 2), ...) NULL\n"
                                     "c <- 'not a function'; hits <- 0\n"
                                     "touch <- function() { hits <<- hits + 1; mean }")).ok);
    struct Case {
        const char *name;
        QString function;
        std::optional<QString> signature;
    };
    // Evaluating "touch()" would yield `mean`, which has a signature, so the expected nullopt
    // already shows that the text was taken as a name.
    const Case cases[] = {
        {"a closure", "mean", "mean(x, ...)"},
        {"defaults deparsed", "sd", "sd(x, na.rm = FALSE)"},
        {"a primitive", "sum", "sum(..., na.rm = FALSE)"},
        {"a name given to a value finds the function", "c", "c(...)"},
        {"backquoted", "`my fun`", "`my fun`(a, b = c(1, 2), ...)"},
        {"pkg::f", "stats::sd", "stats::sd(x, na.rm = FALSE)"},
        {"pkg:::f", "utils:::.completeToken", "utils:::.completeToken()"},
        {"an unknown name", "no_such_function", std::nullopt},
        {"not exported", "utils::.completeToken", std::nullopt},
        {"a call is never evaluated", "touch()", std::nullopt},
        {"a language construct", "if", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(signature(r, c.function), c.signature);
    }
    // The counter is the second proof: one call from any case would leave 1 here and make
    // stopifnot() fail the run.
    ASSERT_TRUE(r.run(QStringLiteral("stopifnot(hits == 0)")).ok) << "the text was evaluated";
}

TEST(EditorRequests, HelpTopicsListEachInstalledPackagesIndex)
{
    LiveRSession r;
    const Result<JSONValue> topics = r.ask(QStringLiteral("helpTopics"));
    ASSERT_HAS_VALUE(topics);
    ASSERT_TRUE(topics->object());
    // Gives an empty list for a package without an array in the answer, so the expectations below
    // fail instead of reading through a null pointer.
    auto topicsOf = [&](const char *package) {
        QStringList names;
        if (const JSONValue::Array *list = (*topics)[package].array()) {
            for (const JSONValue &topic : *list)
                names.append(topic.string().value_or(QString()));
        }
        return names;
    };
    EXPECT_TRUE(topicsOf("base").contains(QStringLiteral("mean")));
    // A topic that is an operator, not a plain name, has to arrive unescaped.
    EXPECT_TRUE(topicsOf("base").contains(QStringLiteral("[[")));
    EXPECT_TRUE(topicsOf("stats").contains(QStringLiteral("sd")));
    // contains() would accept duplicates; the count makes sure the topic is listed once.
    EXPECT_EQ(topicsOf("stats").count(QStringLiteral("sd")), 1);
}
