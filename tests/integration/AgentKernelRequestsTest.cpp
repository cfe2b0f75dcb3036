// The kernel's requests as the agent tools send them, through RSession on
// the real R: data read by reference, and letting go of it.
#include "R/RLiteral.h"

#include "LiveRSession.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vesk;
using namespace vesk::test;

namespace {

// Builds the named arguments of an agent's read: skip offset rows, return at most limit, keep
// those that match filter, where an empty filter keeps all rows. The reference flag is what makes
// the kernel refuse an expression that is not a plain reference.
QList<std::pair<QString, RArgument>> agentRead(qint64 offset, qint64 limit, const QString &filter)
{
    return {{QStringLiteral("offset"), RArgument(offset)},
            {QStringLiteral("limit"), RArgument(limit)},
            {QStringLiteral("filter"), RArgument(filter)},
            {QStringLiteral("reference"), RArgument(true)}};
}

} // namespace

TEST(AgentKernelRequests, DataByReferenceRunsNoCode)
{
    QTemporaryDir dir;
    LiveRSession r(dir.path());
    // This string is R code that would create a file, and below also the name of an object.
    // Whether the file exists afterwards tells if the text was run or looked up.
    const QString trap = QStringLiteral("file.create(%1)").arg(RLiteral::string(dir.filePath("pwned")));
    ASSERT_TRUE(r.run(QStringLiteral("df <- data.frame(a = 1:5, b = c('x', 'y', 'x\\ty', 'z', 'x'))\n"
                                     "assign('my data', data.frame(v = 10:12))\n"
                                     "results <- list(model = df)\n"
                                     "assign(%1, data.frame(named = 'like code'))")
                          .arg(RLiteral::string(trap)))
                    .ok);

    const Result<JSONValue> page = r.ask(QStringLiteral("data"), {RArgument("df")}, agentRead(1, 2, QString()));
    ASSERT_HAS_VALUE(page);
    EXPECT_EQ((*page)["total"], JSONValue(5));
    // Row numbers count from 1 while the offset counts from 0: skipping one row and taking two
    // gives rows 2 and 3. The total stays at 5, the size of the whole table.
    EXPECT_EQ((*page)["rows"], JSONValue::array({2, 3}));
    // The cells are grouped by column, so index 1 is column b, not the second row.
    EXPECT_EQ((*page)["cells"][1], JSONValue::array({"y", "x\ty"}));

    // An exact name, even one that reads as code, is looked up, not run.
    for (const QString &expr : {QStringLiteral("my data"), trap, QStringLiteral("results[[\"model\"]]"),
                                QStringLiteral("df$b")}) {
        const Result<JSONValue> reply = r.ask(QStringLiteral("data"), {RArgument(expr)}, agentRead(0, 50, QString()));
        EXPECT_HAS_VALUE(reply) << expr.toStdString() << ": " << reply.error().message.toStdString();
    }
    // A successful reply alone would not tell a lookup from a run, so the cell must hold the value
    // stored under that name.
    const Result<JSONValue> named = r.ask(QStringLiteral("data"), {RArgument(trap)}, agentRead(0, 50, QString()));
    EXPECT_EQ((*named)["cells"][0], JSONValue::array({"like code"}));
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));

    // Anything else is refused before R evaluates it.
    const QString other = QStringLiteral("file.create(%1)").arg(RLiteral::string(dir.filePath("other")));
    for (const QString &expr : {other, QStringLiteral("df[df$a > 1, ]"), QStringLiteral("subset(df, a > 2)")}) {
        const Result<JSONValue> reply = r.ask(QStringLiteral("data"), {RArgument(expr)}, agentRead(0, 50, QString()));
        // An ASSERT, because the next line reads the error, which is there only when the request
        // failed.
        ASSERT_FALSE(reply.has_value()) << expr.toStdString();
        EXPECT_TRUE(reply.error().message.contains("plain reference")) << reply.error().message.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("other")));
    // Without the flag a data tab's expression still evaluates.
    const Result<JSONValue> tab = r.ask(QStringLiteral("data"), {RArgument("subset(df, a > 2)")},
                                        {{QStringLiteral("limit"), RArgument(10)}});
    ASSERT_HAS_VALUE(tab);
    // The rows with a = 3, 4 and 5 pass the condition.
    EXPECT_EQ((*tab)["total"], JSONValue(3));

    // The filter is text: code in it matches nothing and runs nothing.
    const Result<JSONValue> filtered = r.ask(QStringLiteral("data"), {RArgument("df")}, agentRead(0, 50, "x"));
    ASSERT_HAS_VALUE(filtered);
    EXPECT_EQ((*filtered)["filtered"], JSONValue(3));
    // The matches keep their row numbers in the whole table. Row 3 counts because its text, x, a
    // tab and y, contains an x.
    EXPECT_EQ((*filtered)["rows"], JSONValue::array({1, 3, 5}));
    // The quote and bracket at the start would close a string argument and the end would open a
    // new one, so this text would run if it were pasted into R code unescaped.
    const QString crafted = QStringLiteral("\"); file.create(%1); (\"").arg(RLiteral::string(dir.filePath("filter")));
    const Result<JSONValue> none = r.ask(QStringLiteral("data"), {RArgument("df")}, agentRead(0, 50, crafted));
    ASSERT_HAS_VALUE(none);
    EXPECT_EQ((*none)["filtered"], JSONValue(0));
    EXPECT_FALSE(QFile::exists(dir.filePath("filter")));
}

TEST(AgentKernelRequests, AnAgentsDropKeepsViewSnapshots)
{
    LiveRSession r;
    // The object view1 and the snapshot that View() makes share one name, which is the collision
    // the rest of the test depends on.
    ASSERT_TRUE(r.run(QStringLiteral("view1 <- data.frame(a = 1:2)\nView(head(mtcars, 2))")).ok);
    // Asks R about both places at once: the first answer is for the snapshots of View(), the
    // second for what data requests leave behind.
    const auto kept = [&] {
        const ExecResult shown = r.run(QStringLiteral(
            "cat(exists('view1', envir = .vesk$views), exists('view1', envir = .vesk$state$dataViews))"));
        return shown.output.trimmed();
    };
    // This read is what puts view1 into dataViews; without it the drop below would have nothing to
    // remove.
    ASSERT_HAS_VALUE(r.ask(QStringLiteral("data"), {RArgument("view1")}, agentRead(0, 5, QString())));
    EXPECT_EQ(kept(), QStringLiteral("TRUE TRUE")) << "View() kept a snapshot under the key view1";

    // The agent's read of the object named view1 goes; the snapshot stays.
    ASSERT_HAS_VALUE(r.ask(QStringLiteral("dropView"), {RArgument("view1")},
                      {{QStringLiteral("snapshot"), RArgument(false)}})
                    );
    EXPECT_EQ(kept(), QStringLiteral("TRUE FALSE"));
    // With the snapshot argument left out, the drop takes the snapshot too.
    ASSERT_HAS_VALUE(r.ask(QStringLiteral("dropView"), {RArgument("view1")}));
    EXPECT_EQ(kept(), QStringLiteral("FALSE FALSE")) << "a data tab's drop still lets the snapshot go";
}
