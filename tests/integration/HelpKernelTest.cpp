// The kernel's help requests through RSession on the real R: R's own help
// server answered in the same R, and a topic's page as text.
#include "LiveRSession.h"
#include "ValueAssertions.h"

#include <QFileInfo>

using namespace vesk;
using vesk::test::LiveRSession;

namespace {

// A missing query is sent as an explicit R NULL, so the argument is there in either case. An empty
// string would be a different request.
Result<JSONValue> help(LiveRSession &r, const QString &path, const std::optional<QString> &query = std::nullopt)
{
    return r.ask(QStringLiteral("help"), {RArgument(path)},
                 {{QStringLiteral("query"), query ? RArgument(*query) : RArgument::null()}});
}

} // namespace

TEST(HelpKernel, AnswersAsRsHelpServerWithoutPrinting)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    // Shared by both search cases, so that only the pattern differs between them.
    const QString flags = QStringLiteral("&fields.alias=1&fields.title=1&fields.concept=1&ignore.case=1"
                                         "&types.help=1&types.vignette=1&types.demo=1");
    // An empty optional means that the field is not checked for that case. The status is the
    // exception: the loop dereferences it without a test, so each case must give one.
    struct Case {
        const char *name;
        QString path;
        std::optional<QString> query;
        std::optional<int> status;
        std::optional<QString> header;
        std::optional<QString> fileEnds;
        std::optional<QString> contentType;
        std::optional<QString> payloadHas;
    };
    // The redirects are relative to the requested path. From /library/base/help/lm,
    // "../../stats/html/lm.html" climbs to /library and ends at /library/stats/html/lm.html, so a
    // topic asked of the wrong package still reaches its page.
    const QList<Case> cases = {
        {"package index", "/doc/html/packages.html", {}, 200, {}, "/doc/html/packages.html", {}, {}},
        {"topic redirect", "/library/stats/help/lm", {}, 302, "Location: ../../stats/html/lm.html", {}, {}, {}},
        {"topic of another package", "/library/base/help/lm", {}, 302, "Location: ../../stats/html/lm.html", {}, {}, {}},
        {"page", "/library/stats/html/lm.html", {}, 200, {}, {}, {}, "<title>R: Fitting Linear Models</title>"},
        {"style sheet", "/doc/html/R.css", {}, 200, {}, "/R.css", "text/css", {}},
        {"local manual", "/doc/manual/R-intro.html", {}, 200, {}, "/manual/R-intro.html", {}, {}},
        // An encoded "+" is a plus; a bare one is the form's space.
        {"encoded plus", "/doc/html/Search", "pattern=a%2Bb" + flags, 200, {}, {}, {}, "The search string was <b>\"a+b\"</b>"},
        {"form space", "/doc/html/Search", "pattern=a+b" + flags, 200, {}, {}, {}, "The search string was <b>\"a b\"</b>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the request and compared at the end of the round, so output from session
        // start or earlier cases does not count against this one.
        const qsizetype outputs = r.payloads<SessionEvent::Output>().size();
        const Result<JSONValue> reply = help(r, c.path, c.query);
        ASSERT_HAS_VALUE(reply);
        EXPECT_EQ((*reply)["status"].number(), std::optional<double>(*c.status));
        if (c.header) {
            EXPECT_EQ((*reply)["header"].string(), c.header);
        }
        // Such a reply names a file on disk instead of carrying the content. Only the path's end
        // is fixed, as the front depends on where R is installed; that the file exists is checked
        // separately.
        if (c.fileEnds) {
            const std::optional<QString> file = (*reply)["file"].string();
            ASSERT_HAS_VALUE(file);
            EXPECT_TRUE(file->endsWith(*c.fileEnds)) << file->toStdString();
            EXPECT_TRUE(QFileInfo::exists(*file));
        }
        if (c.contentType) {
            EXPECT_EQ((*reply)["contentType"].string(), c.contentType);
        }
        // A missing payload is read as empty text, so it fails the search below instead of
        // dereferencing nothing.
        if (c.payloadHas) {
            const QString payload = (*reply)["payload"].string().value_or(QString());
            EXPECT_TRUE(payload.contains(*c.payloadHas)) << payload.left(2000).toStdString();
        }
        EXPECT_EQ(r.payloads<SessionEvent::Output>().size(), outputs) << "nothing reaches the console";
    }
}

TEST(HelpKernel, HelpTextIsThePlainPageOrNull)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    const Result<JSONValue> lm =
        r.ask(QStringLiteral("helpText"), {RArgument(QStringLiteral("lm"))}, {{QStringLiteral("package"), RArgument::null()}});
    ASSERT_HAS_VALUE(lm);
    // Tells a JSON null, the answer for an unknown topic, from text before the string is
    // dereferenced.
    ASSERT_HAS_VALUE(lm->string());
    EXPECT_TRUE(lm->string()->startsWith(QStringLiteral("Fitting Linear Models"))) << lm->string()->left(80).toStdString();

    const Result<JSONValue> inPackage = r.ask(QStringLiteral("helpText"), {RArgument(QStringLiteral("sd"))},
                                              {{QStringLiteral("package"), RArgument(QStringLiteral("stats"))}});
    ASSERT_HAS_VALUE(inPackage);
    EXPECT_TRUE(inPackage->string().value_or(QString()).startsWith(QStringLiteral("Standard Deviation")));

    const Result<JSONValue> unknown = r.ask(QStringLiteral("helpText"), {RArgument(QStringLiteral("zzqxNoSuchTopic"))},
                                            {{QStringLiteral("package"), RArgument::null()}});
    // The request itself must succeed: an unknown topic is answered with null and is not an error.
    ASSERT_HAS_VALUE(unknown);
    EXPECT_TRUE(unknown->isNull());
}

TEST(HelpKernel, HelpTypeIsHtmlSoQuestionMarkBrowsesRsServer)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    ASSERT_TRUE(r.run(QStringLiteral("?lm")).ok);
    // The browse event is waited for, because it may arrive after the run has already returned.
    ASSERT_TRUE(vesk::test::waitUntil([&] { return !r.payloads<SessionEvent::Browse>().isEmpty(); }));
    const QUrl url = r.payloads<SessionEvent::Browse>().first().url;
    EXPECT_EQ(url.scheme(), QStringLiteral("http"));
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    // The path is that of the finished page, not of the help topic. The port is left out of the
    // checks, as it can differ from one session to the next.
    EXPECT_EQ(url.path(), QStringLiteral("/library/stats/html/lm.html"));
}

// The packages help() reads first: what is attached, in search-path order,
// then base and recommended.
TEST(HelpKernel, SearchOrderFollowsTheSearchPath)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    // Asks anew on each call, so the order can be compared before and after a package is attached.
    // A failed reply is reported with EXPECT, since ASSERT cannot be used in a lambda that returns
    // a value, and yields an empty list.
    const auto order = [&] {
        QStringList names;
        const Result<JSONValue> reply = r.ask(QStringLiteral("helpSearchOrder"), {}, {});
        EXPECT_HAS_VALUE(reply);
        if (reply.has_value() && reply->array()) {
            for (const JSONValue &name : *reply->array())
                names.append(name.string().value_or(QString()));
        }
        return names;
    };
    const QStringList before = order();
    ASSERT_TRUE(before.contains(QStringLiteral("stats")));
    // indexOf gives -1 for a missing name. Since "stats" is known to be present, a list without
    // "base" fails here too.
    EXPECT_LT(before.indexOf(QStringLiteral("stats")), before.indexOf(QStringLiteral("base")));
    EXPECT_TRUE(before.contains(QStringLiteral("tools"))) << "base packages, attached or not";
    QStringList unique = before;
    // Works on a copy because removeDuplicates changes the list. It returns how many entries it
    // removed, so 0 means each name came once.
    EXPECT_EQ(unique.removeDuplicates(), 0);

    // library() attaches right behind the global environment, ahead of the packages already there.
    // "tools" was in the list before, further down, and now has to lead it.
    ASSERT_TRUE(r.run(QStringLiteral("library(tools)")).ok);
    EXPECT_EQ(order().first(), QStringLiteral("tools"));
}
