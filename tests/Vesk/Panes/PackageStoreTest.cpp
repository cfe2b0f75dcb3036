// The package store over a scripted host: its console code, the order and
// filter of the list, the replies it reads and its in-flight guards.
#include "Panes/PackageStore.h"
#include "Panes/InstallPackageNames.h"

#include "R/RSession.h"

#include "TestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vesk;

namespace {

// Builds a package as the store would hold it after a listing. Leaving `title` out gives a package
// with no title at all, which the filter cases below rely on.
RPackage package(const QString &name, bool attached = false, std::optional<QString> title = std::nullopt)
{
    RPackage p;
    p.name = name;
    p.version = QStringLiteral("1.0");
    p.title = std::move(title);
    p.attached = attached;
    // Loaded follows attached, so a package built as not attached also starts as not loaded. The
    // markAttached test needs that start to see `loaded` change.
    p.loaded = attached;
    return p;
}

// Writes a package in the shape the store reads from a listing. A missing title becomes a JSON
// null under a key that is still there, not an absent key.
JSONValue packageJson(const RPackage &p)
{
    return JSONValue::object({{"name", p.name},
                              {"version", p.version},
                              {"title", p.title ? JSONValue(*p.title) : JSONValue()},
                              {"attached", p.attached},
                              {"loaded", p.loaded}});
}

// Records requests and runs; answers are given by the test.
struct ScriptedHost {
    struct Pending {
        QString name;
        std::function<void(const Result<JSONValue> &)> done;
    };
    // Unanswered requests, oldest first. `runs` and `runsDone` grow together, so one index names
    // both a piece of code and the callback that ends it.
    QList<Pending> requests;
    QStringList runs;
    QList<std::function<void(const ExecResult &)>> runsDone;
    // The runs marked failed, by their place in `runs`.
    QList<int> markedFailed;

    PackageStore::Host host()
    {
        // The callback is kept and not called, so the store stays in flight until the test calls
        // answer(). That is what lets a test look at the store while it is loading.
        return {[this](const QString &name, QObject *, std::function<void(const Result<JSONValue> &)> done) {
                    requests.append({name, std::move(done)});
                },
                [this](const QString &code, PackageStore::RunDone done) {
                    // Taken before the append, so it is the place this run is about to get: 0 for
                    // the first one.
                    const int index = int(runs.size());
                    runs.append(code);
                    // The test ends a run by calling this with a result. The store's callback also
                    // receives a function that marks the run as failed, and the captured index
                    // ties that mark to the right entry of `runs`. A run started without a
                    // callback is simply ended.
                    runsDone.append([this, index, done](const ExecResult &result) {
                        if (done)
                            done(result, [this, index] { markedFailed.append(index); });
                    });
                }};
    }
    void answer(const Result<JSONValue> &reply)
    {
        // A fatal assertion leaves this function only, so the calling test goes on after the
        // failure is recorded.
        ASSERT_FALSE(requests.isEmpty());
        // Taken off the queue before the callback runs, so a request made from inside the callback
        // is appended as a new one and is not mistaken for the one being answered.
        Pending pending = requests.takeFirst();
        pending.done(reply);
    }
};

QStringList names(const QList<RPackage> &packages)
{
    QStringList out;
    for (const RPackage &p : packages)
        out.append(p.name);
    return out;
}

// Gives the store a listing through its own refresh(). No other request may be waiting, because
// answer() serves the oldest one first and the listing would go to the wrong callback.
void list(PackageStore &store, ScriptedHost &host, const QList<RPackage> &packages)
{
    store.refresh();
    JSONValue::Array array;
    for (const RPackage &p : packages)
        array.push_back(packageJson(p));
    host.answer(JSONValue(array));
}

} // namespace

TEST(PackageStore, CodeStrings)
{
    EXPECT_EQ(PackageStore::attachCode("ggplot2"), "library(ggplot2)");
    EXPECT_EQ(PackageStore::attachCode("my pkg"), "library(\"my pkg\")") << "a non-syntactic name is a string";
    EXPECT_EQ(PackageStore::detachCode("ggplot2"), "detach(\"package:ggplot2\", unload = FALSE)");
    EXPECT_EQ(PackageStore::removeCode("ggplot2"), "remove.packages(\"ggplot2\")");
    const struct {
        QStringList names;
        std::optional<QString> code;
    } cases[] = {
        {{"ggplot2"}, QStringLiteral("install.packages(\"ggplot2\")")},
        {{"ggplot2", "dplyr"}, QStringLiteral("install.packages(c(\"ggplot2\", \"dplyr\"))")},
        {{"a", "a"}, QStringLiteral("install.packages(c(\"a\", \"a\"))")},
        {{"we\"ird"}, QStringLiteral("install.packages(\"we\\\"ird\")")},
        {{}, std::nullopt},
    };
    // A repeated name is passed on as it is, a quote inside a name is escaped, and a single name
    // is written without c(). No names give no code at all, which is what makes install({}) below
    // run nothing.
    for (const auto &c : cases)
        EXPECT_EQ(PackageStore::installCode(c.names), c.code) << c.names.join(',').toStdString();

    ScriptedHost host;
    PackageStore store(host.host());
    store.install({});
    EXPECT_TRUE(host.runs.isEmpty()) << "no names, nothing run";
    // The store has had no listing here: the code is built from the package passed in and the
    // wanted state.
    store.setAttached(package("zoo"), true);
    store.setAttached(package("zoo", true), false);
    EXPECT_EQ(host.runs, QStringList({"library(zoo)", "detach(\"package:zoo\", unload = FALSE)"}));
}

TEST(PackageStore, VisibleFiltersAndOrders)
{
    ScriptedHost host;
    PackageStore store(host.host());
    list(store, host,
         {package("abc"), package("Matrix", false, QStringLiteral("Sparse and Dense Matrix Classes")),
          package("lattice"), package("zoo", true), package("ggplot2", false, QStringLiteral("Grammar of Graphics")),
          package("Abc"), package("notitle")});
    // "zoo" leads because it is attached. "Matrix" comes after "lattice" because it is compared as
    // "matrix"; by raw code points its capital would put it before "abc". "abc" and "Abc" compare
    // equal and stay as the reply had them.
    EXPECT_EQ(names(store.visible()), QStringList({"zoo", "abc", "Abc", "ggplot2", "lattice", "Matrix", "notitle"}))
        << "attached first, then lower-cased code points, equal names in R's order";

    const struct {
        QString filter;
        QStringList shown;
    } filters[] = {
        {" \tGG  ", {"ggplot2"}},
        {"sparse", {"Matrix"}},
        {"graphics", {"ggplot2"}},
        {"notitle", {"notitle"}},
        {"title", {"notitle"}},
        {"\nGG", {}},
        {"", names(store.visible())},
    };
    // Spaces and tabs around the filter are cut but a line break is not, so "\nGG" matches
    // nothing. "sparse" is found in a title, while "title" finds "notitle" by its name. The
    // expectation for the empty filter was read before any filter was set, so it is the full list.
    for (const auto &f : filters) {
        store.setFilter(f.filter);
        EXPECT_EQ(names(store.visible()), f.shown) << f.filter.toStdString();
    }
}

TEST(PackageStore, MarkAttachedKeepsLoadedAndNeedsAListing)
{
    ScriptedHost host;
    PackageStore store(host.host());
    // There is no listing yet, so there is no entry to mark, and the name must not create one.
    store.markAttached({"stats"});
    EXPECT_TRUE(store.packages().isEmpty());

    list(store, host, {package("stats"), package("zoo")});
    // "unknown" is not in the listing and is ignored; the size check at the end confirms that
    // nothing was added for it.
    store.markAttached({"zoo", "unknown"});
    EXPECT_TRUE(store.packages()[1].attached);
    EXPECT_TRUE(store.packages()[1].loaded);
    EXPECT_FALSE(store.packages()[0].attached);
    // The names given are the whole attached set, so an empty list detaches everything.
    store.markAttached({});
    EXPECT_FALSE(store.packages()[1].attached);
    EXPECT_TRUE(store.packages()[1].loaded) << "loaded stays until the next listing";
    EXPECT_EQ(store.packages().size(), 2);
}

TEST(PackageStore, RefreshFailuresKeepTheListAndOneRequestIsInFlight)
{
    ScriptedHost host;
    PackageStore store(host.host());
    list(store, host, {package("stats")});
    store.refresh();
    store.refresh();
    // Both calls came before an answer, so one request is waiting. A second one would leave a
    // stale reply for the steps below.
    EXPECT_EQ(host.requests.size(), 1) << "a second refresh is dropped";
    EXPECT_TRUE(store.isLoading());
    host.answer(Error{QStringLiteral("R is not running.")});
    EXPECT_FALSE(store.isLoading());
    EXPECT_EQ(store.error(), QStringLiteral("R is not running."));
    EXPECT_EQ(names(store.packages()), QStringList({"stats"}));

    store.refresh();
    // "a" is complete but "b" has a name and nothing else. The reply is refused as a whole, so not
    // even "a" reaches the list.
    host.answer(JSONValue::array({packageJson(package("a")), JSONValue::object({{"name", "b"}})}));
    EXPECT_HAS_VALUE(store.error()) << "one bad element fails the list";
    EXPECT_EQ(names(store.packages()), QStringList({"stats"}));

    // A good listing both replaces the old list and clears the error left by the bad one.
    list(store, host, {package("b")});
    EXPECT_EQ(store.error(), std::nullopt);
    EXPECT_EQ(names(store.packages()), QStringList({"b"}));
}

TEST(PackageStore, RefreshAgainstAStoppedSession)
{
    RSession session;
    // Goes through a real session that was not started, in place of the scripted host. The run
    // function is left empty because this test runs no code.
    PackageStore store({[&session](const QString &name, QObject *context, auto done) {
                            session.request(name, {}, {}, context, std::move(done));
                        },
                        {}});
    store.refresh();
    // The wait allows for a reply that comes after refresh() has returned.
    ASSERT_TRUE(test::waitUntil([&] { return !store.isLoading(); }));
    EXPECT_EQ(store.error(), QStringLiteral("R is not running."));
}

TEST(PackageStore, OutdatedAndAvailableReplies)
{
    using M = QMap<QString, QString>;
    // A reply that is not an array reads as no outdated packages, not as an error.
    EXPECT_EQ(PackageStore::outdatedFromJson(JSONValue::object({})), M());
    // "a" comes twice and the later "3.0" wins, "b" has no version and gets an empty one, and the
    // entry whose name is the number 3 is skipped.
    EXPECT_EQ(PackageStore::outdatedFromJson(JSONValue::array(
                  {JSONValue::object({{"name", "a"}, {"available", "2.0"}}), JSONValue::object({{"name", "b"}}),
                   JSONValue::object({{"name", 3}, {"available", "1"}}), JSONValue::object({{"name", "a"}, {"available", "3.0"}})})),
              M({{"a", "3.0"}, {"b", ""}}));
    // An element that is not a string is dropped and the others are kept, but a `names` that is
    // not an array makes the whole reply unreadable.
    EXPECT_EQ(PackageStore::availableFromJson(JSONValue::object({{"names", JSONValue::array({"x", 1, "y"})}})),
              QStringList({"x", "y"}));
    EXPECT_EQ(PackageStore::availableFromJson(JSONValue::object({{"names", "x"}})), std::nullopt);

    ScriptedHost host;
    PackageStore store(host.host());
    store.loadAvailable();
    host.answer(JSONValue::object({}));
    EXPECT_TRUE(store.available().isEmpty());
    // The reply without names did not count as loaded, so this call asks again; answer() would
    // fail if no request were waiting.
    store.loadAvailable();
    host.answer(JSONValue::object({{"names", JSONValue::array({"x"})}}));
    EXPECT_EQ(store.available(), QStringList({"x"}));
    store.loadAvailable();
    EXPECT_TRUE(host.requests.isEmpty()) << "the index is loaded once";
}

TEST(PackageStore, UpdateChecksAndUpdateAll)
{
    ScriptedHost host;
    PackageStore store(host.host());
    // Nothing is known to be outdated before a check, so there is nothing to install.
    store.updateAll();
    EXPECT_TRUE(host.runs.isEmpty());

    store.checkUpdates();
    store.checkUpdates();
    ASSERT_EQ(host.requests.size(), 1);
    EXPECT_TRUE(store.isCheckingUpdates());
    host.answer(Error{QStringLiteral("R did not answer.")});
    EXPECT_EQ(store.updateError(), QStringLiteral("Couldn\u2019t check for updates: R did not answer."));
    // A failed check does not count as a check, so an empty outdated list is not taken to mean
    // that all is up to date.
    EXPECT_FALSE(store.hasCheckedUpdates());

    store.checkUpdates();
    host.answer(JSONValue::array({JSONValue::object({{"name", "b"}, {"available", "2"}}),
                                  JSONValue::object({{"name", "a"}, {"available", "3"}})}));
    EXPECT_EQ(store.updateError(), std::nullopt);
    EXPECT_TRUE(store.hasCheckedUpdates());
    EXPECT_EQ(store.outdated().size(), 2);

    store.updateAll();
    // The reply named "b" before "a"; the code lists them in name order.
    EXPECT_EQ(host.runs, QStringList({"install.packages(c(\"a\", \"b\"))"}));
    EXPECT_TRUE(store.outdated().isEmpty()) << "emptied before the install ends";
    EXPECT_FALSE(store.hasCheckedUpdates());

    // Whatever came of it, the list is read again.
    host.runsDone.first()(ExecResult::cancelled());
    // Even a cancelled install may have changed the library. The wait allows the new listing
    // request to come after the run's callback has returned.
    ASSERT_TRUE(test::waitUntil([&] { return !host.requests.isEmpty(); }));
    EXPECT_EQ(host.requests.first().name, "packages");
}

TEST(InstallPackageNames, NamesSuggestionsAndChoosing)
{
    using namespace InstallPackageNames;
    const struct {
        QString text;
        QStringList names;
    } cuts[] = {
        {"ggplot2, dplyr", {"ggplot2", "dplyr"}},
        {"ggplot2,,dplyr", {"ggplot2", "dplyr"}},
        {" , ,", {}},
        {"a\tb c", {"a\tb", "c"}},
        {"dplyr ", {"dplyr"}},
        {"x x", {"x", "x"}},
    };
    // Commas and spaces separate names, and runs of them leave no empty names. A tab does not
    // separate, so "a\tb" stays one name, and repeats are kept.
    for (const auto &c : cuts)
        EXPECT_EQ(names(c.text), c.names) << c.text.toStdString();
    EXPECT_EQ(lastName("dplyr "), "dplyr");
    EXPECT_EQ(lastName(" ,"), "");

    QStringList index{"GGally", "abc", "gganimate", "ggplot2"};
    // Ten more names starting with "gg" make thirteen matches in all, more than the suggestions
    // may show.
    for (int i = 0; i < 10; ++i)
        index.append(QStringLiteral("gg%1").arg(i));
    EXPECT_EQ(suggestions(index, "g"), QStringList());
    // One letter suggests nothing, two are enough. Case is ignored, the index's order is kept, and
    // the thirteen matches are cut to the first eight, ending at "gg4".
    EXPECT_EQ(suggestions(index, "gG"),
              QStringList({"GGally", "gganimate", "ggplot2", "gg0", "gg1", "gg2", "gg3", "gg4"}));
    EXPECT_EQ(suggestions(index, "ggp"), QStringList({"ggplot2"}));
    EXPECT_EQ(suggestions({"a", "b"}, "zz"), QStringList());

    // The choice replaces the last name, and the names are joined again with single spaces, so the
    // comma goes. The space at the end lets the next name be typed at once. A space after "dplyr"
    // does not protect it: it is still the last name and is replaced.
    EXPECT_EQ(choosing("MASS, gg", "ggplot2"), "MASS ggplot2 ");
    EXPECT_EQ(choosing("dplyr ", "dplyrExtra"), "dplyrExtra ");
    EXPECT_EQ(choosing("", "x"), "x ");
}

namespace {

// A run that ended without an R error, which by itself does not mean that the install worked: the
// warnings are carried in a result that is still `ok`.
ExecResult ranFine(QStringList warnings = {})
{
    ExecResult result;
    result.ok = true;
    result.warnings = std::move(warnings);
    return result;
}

JSONValue listing(const QStringList &names)
{
    JSONValue::Array array;
    for (const QString &name : names)
        array.push_back(packageJson(package(name)));
    return JSONValue(array);
}

} // namespace

// install.packages() only warns when it cannot install: what R's library
// holds afterwards, and the warnings that name a package, decide.
TEST(PackageStore, AnInstallThatRWarnedAboutFailsWhereItWasStartedAndInTheToolbar)
{
    // `libraryAfter` is what the listing after the run reports, `problem` is the text the store
    // should show, and `marked` says whether the run itself should be marked as failed.
    struct Case {
        const char *name;
        QStringList asked;
        ExecResult result;
        QStringList libraryAfter;
        std::optional<QString> problem;
        bool marked;
    };
    // This warning names no package that was asked for, so the "offline" case passes over it and
    // reports the second warning, which names "zzz".
    const QString offline = QStringLiteral("unable to access index for repository https://cloud.r-project.org/src/contrib:\n"
                                           "  cannot open URL 'https://cloud.r-project.org/src/contrib/PACKAGES'");
    // Only the first line of this warning reaches the message, closed with a full stop.
    const QString unavailable = QStringLiteral("package \u2018zzz\u2019 is not available for this version of R\n\n"
                                               "A version of this package for your version of R might be available elsewhere");
    ExecResult failedBuild = ranFine({QStringLiteral("installation of package \u2018old\u2019 had non-zero exit status")});
    ExecResult error;
    error.error = RErrorInfo{QStringLiteral("no write access"), std::nullopt, {}, false};
    // "old" is still in the library after its failed update, so the listing alone would look like
    // success; the warning that names it decides. An R error and a stopped run give a problem but
    // leave the run unmarked.
    const Case cases[] = {
        {"installed", {"a"}, ranFine(), {"a", "b"}, std::nullopt, false},
        {"offline", {"zzz"}, ranFine({offline, unavailable}), {"a"},
         QStringLiteral("The installation failed: package \u2018zzz\u2019 is not available for this version of R."), true},
        {"missing without a word", {"a", "zzz"}, ranFine(), {"a"},
         QStringLiteral("The installation failed: package \u2018zzz\u2019 is not installed."), true},
        {"a failed update keeps the old copy", {"old"}, failedBuild, {"old"},
         QStringLiteral("The installation failed: installation of package \u2018old\u2019 had non-zero exit status."), true},
        {"an R error", {"a"}, error, {}, QStringLiteral("The installation failed: no write access."), false},
        {"stopped", {"a"}, ExecResult::cancelled(), {}, QStringLiteral("The installation was stopped before its end."),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHost host;
        PackageStore store(host.host());
        store.install(c.asked);
        ASSERT_EQ(host.runs.size(), 1);
        host.runsDone.first()(c.result);
        ASSERT_TRUE(test::waitUntil([&] { return !host.requests.isEmpty(); }));
        EXPECT_EQ(host.requests.first().name, "packages");
        // The verdict is checked after this answer, since a package missing without a warning
        // shows up only in the listing.
        host.answer(listing(c.libraryAfter));
        EXPECT_EQ(store.installProblem(), c.problem);
        EXPECT_EQ(host.markedFailed, c.marked ? QList<int>{0} : QList<int>());
        if (!c.libraryAfter.isEmpty()) {
            EXPECT_EQ(names(store.packages()), c.libraryAfter) << "the listing read is the store's";
        }
    }

    // The next install starts afresh, and an older one's answer says nothing.
    ScriptedHost host;
    PackageStore store(host.host());
    store.install({QStringLiteral("zzz")});
    store.install({QStringLiteral("a")});
    // Ends the older install, for "zzz", with a warning and a listing that would both make it a
    // failure. The install of "a" has since taken its place, so no problem is shown and no run is
    // marked.
    host.runsDone[0](ranFine({unavailable}));
    ASSERT_TRUE(test::waitUntil([&] { return host.requests.size() == 1; }));
    host.answer(listing({QStringLiteral("a")}));
    EXPECT_EQ(store.installProblem(), std::nullopt);
    EXPECT_TRUE(host.markedFailed.isEmpty());
}
