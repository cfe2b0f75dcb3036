// The kernel's named requests through RSession on the real R.
#include "LiveRSession.h"

#include "R/RLiteral.h"
#include "R/RPackage.h"
#include "ValueAssertions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vesk;
using vesk::test::LiveRSession;

namespace {

// Makes the parent folders first, so a caller can name a nested path inside an empty temporary
// folder. The ASSERT leaves just this helper when the file will not open: the test is marked as
// failed, but its caller carries on.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray description(const char *version)
{
    return QByteArray("Package: veskdemo\nVersion: ") + version
        + "\nTitle: A Package for Tests\nDescription: Nothing.\nLicense: MIT\nAuthor: Vesk\nMaintainer: Vesk <v@example.org>\n";
}

// No network here: a repository in a folder, offered to R as a file URL,
// holding version 2.0 of a package whose version 1.0 is installed in a
// private library.
TEST(RKernelRequests, PackagesAvailableAndOutdatedFromALocalRepository)
{
    QTemporaryDir dir;
    const QString sources = dir.filePath("sources");
    writeFile(sources + "/old/veskdemo/DESCRIPTION", description("1.0"));
    writeFile(sources + "/old/veskdemo/NAMESPACE", "");
    writeFile(sources + "/new/veskdemo/DESCRIPTION", description("2.0"));
    writeFile(sources + "/new/veskdemo/NAMESPACE", "");
    const QString library = dir.filePath("library");
    // R looks for source packages under src/contrib of a repository, so the address handed over
    // later ends at "repo" and R adds the rest.
    const QString contrib = dir.filePath("repo/src/contrib");
    // Both folders have to exist before R runs: the archive and its index are written into one,
    // and .libPaths() drops a folder that does not exist.
    QDir().mkpath(library);
    QDir().mkpath(contrib);

    LiveRSession r;
    // The order matters. The archive is made from inside "new", so that its entries start with
    // veskdemo/; write_PACKAGES() indexes the archives it finds, so it must follow; the install
    // takes the "old" folder, not the repository. The two minutes allow for the separate R process
    // that installing from source starts.
    const ExecResult built = r.run(QStringLiteral(
        "local({\n"
        "  old <- setwd(%1); on.exit(setwd(old))\n"
        "  utils::tar(file.path(%2, 'veskdemo_2.0.tar.gz'), 'veskdemo', compression = 'gzip', tar = 'internal')\n"
        "  tools::write_PACKAGES(%2, type = 'source')\n"
        "  utils::install.packages(file.path(%3, 'veskdemo'), lib = %4, repos = NULL, type = 'source', quiet = TRUE)\n"
        "})")
        .arg(RLiteral::string(sources + "/new"), RLiteral::string(contrib), RLiteral::string(sources + "/old"),
             RLiteral::string(library)), std::nullopt, 1, 120000);
    ASSERT_TRUE(built.ok) << built.output.toStdString() << (built.error ? built.error->message.toStdString() : "");

    const QString repository = QUrl::fromLocalFile(dir.filePath("repo")).toString();
    // The second argument is the number of digits and the third is start-up code. That code puts
    // the private library in front and keeps the others, so R sees veskdemo 1.0 along with its own
    // packages.
    const Result<JSONValue> configured = r.ask(
        QStringLiteral("configure"),
        {RArgument(repository), RArgument(7), RArgument(QStringLiteral(".libPaths(c(%1, .libPaths()))").arg(RLiteral::string(library)))});
    ASSERT_HAS_VALUE(configured);

    const Result<JSONValue> available = r.ask(QStringLiteral("available"));
    ASSERT_HAS_VALUE(available);
    EXPECT_EQ((*available)["names"], JSONValue::array({"veskdemo"})) << "one name is still an array";

    const Result<JSONValue> outdated = r.ask(QStringLiteral("outdated"));
    ASSERT_HAS_VALUE(outdated);
    ASSERT_TRUE(outdated->array());
    ASSERT_EQ(outdated->array()->size(), 1);
    EXPECT_EQ((*outdated)[0]["name"].string(), QStringLiteral("veskdemo"));
    EXPECT_EQ((*outdated)[0]["available"].string(), QStringLiteral("2.0"));

    const Result<JSONValue> packages = r.ask(QStringLiteral("packages"));
    ASSERT_HAS_VALUE(packages);
    const auto list = RPackage::listFromJson(*packages);
    ASSERT_HAS_VALUE(list);
    const auto demo = std::find_if(list->begin(), list->end(), [](const RPackage &p) { return p.name == "veskdemo"; });
    ASSERT_NE(demo, list->end());
    // The version is that of the installed copy, not the 2.0 on offer, and installing a package
    // does not attach it. The contrast is stats, which R attaches at start-up.
    EXPECT_EQ(demo->version, QStringLiteral("1.0"));
    EXPECT_FALSE(demo->attached);
    const auto stats = std::find_if(list->begin(), list->end(), [](const RPackage &p) { return p.name == "stats"; });
    ASSERT_NE(stats, list->end());
    EXPECT_TRUE(stats->attached);
    EXPECT_EQ(stats->priority, QStringLiteral("base"));

    // A repository that cannot be read is an error in R's words.
    ASSERT_HAS_VALUE(r.ask(QStringLiteral("configure"), {RArgument(QUrl::fromLocalFile(dir.filePath("none")).toString()),
                                                    RArgument(7), RArgument("")})
                    );
    // Setting an address that leads nowhere succeeds; the failure comes with the request that has
    // to read the repository's index.
    const Result<JSONValue> missing = r.ask(QStringLiteral("available"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_FALSE(missing.error().message.isEmpty());
}

// Three kinds of answer are told apart: a reference to something that exists is described, an
// expression that would need evaluating is refused by its form, and a well-formed name with
// nothing behind it fails in R's own words.
TEST(RKernelRequests, InspectReadsObjectsAndRunsNoCode)
{
    LiveRSession r;
    ASSERT_TRUE(r.run(QStringLiteral("df <- data.frame(a = 1:3, b = c('x', 'y', 'z'))\nassign('my data', list(m = 1))\n"
                                     "results <- list(model = 'lm')")).ok);
    const Result<JSONValue> frame = r.ask(QStringLiteral("inspect"), {RArgument("df")});
    ASSERT_HAS_VALUE(frame);
    EXPECT_EQ((*frame)["class"], JSONValue::array({"data.frame"}));
    EXPECT_TRUE((*frame)["str"].string()->contains("3 obs. of  2 variables"));
    EXPECT_TRUE((*frame)["summaryText"].string()->contains("Min."));
    EXPECT_TRUE((*frame)["head"].string()->contains("x"));

    EXPECT_HAS_VALUE(r.ask(QStringLiteral("inspect"), {RArgument("my data")})) << "an exact name needs no syntax";
    EXPECT_HAS_VALUE(r.ask(QStringLiteral("inspect"), {RArgument("results[[\"model\"]]")}));
    EXPECT_HAS_VALUE(r.ask(QStringLiteral("inspect"), {RArgument("df$a")}));
    EXPECT_HAS_VALUE(r.ask(QStringLiteral("inspect"), {RArgument("stats::lm")}));

    // Each entry breaks the rule in its own way: a function call, single brackets, arithmetic, a
    // constant, an assignment, and a line break inside an otherwise valid df$b. R itself would
    // parse the last one, yet it is refused too.
    const char *refused[] = {"file.create('pwned')", "df[1]", "df$a + 1", "TRUE", "x <- 1", "df$\nb"};
    for (const char *expr : refused) {
        const Result<JSONValue> reply = r.ask(QStringLiteral("inspect"), {RArgument(expr)});
        ASSERT_FALSE(reply.has_value()) << expr;
        EXPECT_TRUE(reply.error().message.contains("plain reference")) << reply.error().message.toStdString();
    }
    EXPECT_FALSE(QFile::exists(QDir::temp().filePath("pwned")));
    const Result<JSONValue> unknown = r.ask(QStringLiteral("inspect"), {RArgument("nothing")});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().message, QStringLiteral("object 'nothing' not found"));
}

TEST(RKernelRequests, SettingsRequestsAnswer)
{
    LiveRSession r;
    EXPECT_HAS_VALUE(r.ask(QStringLiteral("setPlotSize"), {RArgument(640.0), RArgument(480.0), RArgument(2.0)}));
    EXPECT_HAS_VALUE(r.ask(QStringLiteral("setTheme"), {RArgument(true), RArgument("#007AFF"), RArgument(QStringList{"#007AFF"})})
                    );
    EXPECT_HAS_VALUE(r.ask(QStringLiteral("setDebugOnError"), {RArgument(false)}));
    const Result<JSONValue> configured = r.ask(QStringLiteral("configure"), {RArgument("https://cloud.r-project.org"), RArgument(4), RArgument("")});
    ASSERT_HAS_VALUE(configured);
    EXPECT_EQ((*configured)["output"].string(), QString());
    // The digits set by the request outlast it: with 4 significant digits pi prints as 3.142 in a
    // later run.
    EXPECT_TRUE(r.run(QStringLiteral("print(pi)")).output.contains("3.142"));

    // Start-up code runs at R's top level, as the user's code does: what it
    // assigns into its calling frame stays, and it says what it printed.
    const Result<JSONValue> started = r.ask(
        QStringLiteral("configure"),
        {RArgument(""), RArgument(7),
         RArgument("assign('z', 1, envir = parent.frame()); cat(sys.nframe(), '\\n'); message('note'); warning('w'); 1:2")});
    ASSERT_HAS_VALUE(started);
    // Traced piece by piece: sys.nframe() is 0 at top level and cat() puts a space before the line
    // break; the message follows, then the warning after "Warning: ", and the visible value 1:2 is
    // printed as at the prompt, with no line break at the end.
    EXPECT_EQ((*started)["output"].string(), QStringLiteral("0 \nnote\nWarning: w\n[1] 1 2"));
    EXPECT_EQ(r.run(QStringLiteral("cat(exists('z'))")).output, QStringLiteral("TRUE"));

    const Result<JSONValue> failed = r.ask(QStringLiteral("configure"), {RArgument(""), RArgument(7), RArgument("stop('no profile')")});
    // An error in start-up code fails the whole request, with the bare text given to stop(), and
    // the session must still come back to idle.
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, QStringLiteral("no profile"));
    EXPECT_EQ(r.session.status(), RSession::Status::idle());
}

} // namespace
