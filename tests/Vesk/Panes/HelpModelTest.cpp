// The help model without a web view, and where R's browse and viewer
// requests go.
#include "App/BrowseRouter.h"
#include "App/HoverService.h"
#include "App/Workspace.h"
#include "App/WorkspaceViewState.h"
#include "Panes/DocumentStore.h"
#include "Panes/HelpModel.h"
#include "Preferences/Preferences.h"
#include "TestSupport.h"
#include "Views/Help/HelpBridge.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace vesk;

namespace {

// Both callbacks reply before they return, so a search has settled its page by the next line and
// the tests need no event loop. The counters tell whether the model asked at all. The session
// stands above the model because members are built in the order of declaration and the model's
// initializer takes it.
struct ModelFixture {
    RSession session;
    HelpModel::Topics topics;
    // No value stands for R failing to answer, while an empty list would be an answer that names
    // no packages.
    std::optional<QStringList> order;
    int asked = 0;
    int orderAsked = 0;
    HelpModel model{session,
                    [this](QObject *, std::function<void(const std::optional<HelpModel::Topics> &)> reply) {
                        ++asked;
                        reply(topics);
                    },
                    [this](QObject *, std::function<void(const std::optional<QStringList> &)> reply) {
                        ++orderAsked;
                        reply(order);
                    }};
    // Gives empty text while no page is open, so a comparison fails plainly instead of reading an
    // empty optional.
    QString shown() const { return model.currentURL() ? model.currentURL()->toString(QUrl::FullyEncoded) : QString(); }
};

// The order of the members matters: the preferences file lies in the folder, and make() uses both
// the folder and the preferences. Destruction runs the other way, so the workspace goes before the
// things it was built from.
struct WorkspaceFixture {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    QList<QUrl> opened;
    std::unique_ptr<Workspace> workspace = make();

    // Runs as the initializer of the workspace member, so it may use just the members declared
    // above it.
    std::unique_ptr<Workspace> make()
    {
        Workspace::Services services;
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        // No R is found for this workspace, so nothing in these tests depends on an R
        // installation.
        services.findR = [](const QString &) { return std::nullopt; };
        // Keeps the address instead of handing it to the desktop, and reports success as a real
        // opener would.
        services.documentPlatform.openURL = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        return std::make_unique<Workspace>(preferences, services);
    }
    // Calls the session's own event handler directly, so an event takes the path it would take
    // from a running R, and its effects can be checked on the next line.
    void deliver(const SessionEvent &event) { workspace->session().onEvent()(event); }
};

} // namespace

TEST(HelpModel, OpenBuildsTheSchemesURL)
{
    ModelFixture f;
    EXPECT_FALSE(f.model.currentURL().has_value());
    f.model.open(QStringLiteral("library/stats/html/00Index.html"), std::nullopt);
    EXPECT_EQ(f.model.currentURL()->toString(), QStringLiteral("rhelp://r/library/stats/html/00Index.html"));
    // A query that is present but empty still puts a "?" at the end, while no query, as above,
    // leaves it out. The path may come with or without its leading slash.
    f.model.open(QStringLiteral("/doc/html/Search"), QString());
    EXPECT_EQ(f.model.currentURL()->toString(), QStringLiteral("rhelp://r/doc/html/Search?"));
    // The query is taken as already encoded: %2B must come through as it is, neither encoded again
    // to %252B nor decoded to a plus sign.
    f.model.open(QStringLiteral("/doc/html/Search"), QStringLiteral("pattern=a%2Bb"));
    EXPECT_EQ(f.model.currentURL()->toString(QUrl::FullyEncoded), QStringLiteral("rhelp://r/doc/html/Search?pattern=a%2Bb"));
    EXPECT_EQ(HelpModel::home().toString(), QStringLiteral("rhelp://r/doc/html/packages.html"));
}

TEST(HelpModel, SearchOpensATopicOrRsSearch)
{
    ModelFixture f;
    f.topics = {{QStringLiteral("base"), {QStringLiteral("print")}},
                {QStringLiteral("stats"), {QStringLiteral("lm"), QStringLiteral("a/b")}}};
    // White space alone is trimmed to nothing, so the model neither asks for the topics nor leaves
    // the page it is on.
    f.model.search(QStringLiteral(" \t "));
    EXPECT_EQ(f.asked, 0);
    EXPECT_FALSE(f.model.currentURL().has_value());

    f.model.search(QStringLiteral("  lm\t"));
    EXPECT_EQ(f.model.currentURL()->toString(QUrl::FullyEncoded), QStringLiteral("rhelp://r/library/stats/help/lm"));
    // The slash belongs to the topic's name. Unless it became %2F, the path would gain a segment
    // and name another page.
    f.model.search(QStringLiteral("a/b"));
    EXPECT_EQ(f.model.currentURL()->toString(QUrl::FullyEncoded), QStringLiteral("rhelp://r/library/stats/help/a%2Fb"));
    // Case matters.
    f.model.search(QStringLiteral("LM"));
    EXPECT_EQ(f.model.currentURL()->path(), QStringLiteral("/doc/html/Search"));

    // No topic has this name, so it goes to R's search. The plus, space, ampersand and equals sign
    // are all escaped; a bare "&" would end the pattern at "a+b c" and start another field.
    f.model.search(QStringLiteral("a+b c&d=e"));
    EXPECT_EQ(f.model.currentURL()->query(QUrl::FullyEncoded),
              QStringLiteral("pattern=a%2Bb%20c%26d%3De&fields.alias=1&fields.title=1&fields.concept=1&ignore.case=1"
                             "&types.help=1&types.vignette=1&types.demo=1"));
}

TEST(HelpModel, ATopicOfSeveralPackagesOpensWhereRLooksFirst)
{
    const HelpModel::Topics topics = {{QStringLiteral("BiocGenerics"), {QStringLiteral("sd"), QStringLiteral("var")}},
                                      {QStringLiteral("MASS"), {QStringLiteral("sd")}},
                                      {QStringLiteral("stats"), {QStringLiteral("sd"), QStringLiteral("lm")}},
                                      {QStringLiteral("zoo"), {QStringLiteral("sd")}}};
    struct Case {
        const char *name;
        QStringList order;
        QStringList packages;
    };
    // The packages that document the topic come first in the given order, and the rest follow by
    // name. In the second case graphics, utils and base have no "sd" and drop out, which leaves
    // stats and MASS, then BiocGenerics and zoo. In the last case "lm" is a topic and not a
    // package, and the second "stats" adds nothing.
    const Case cases[] = {
        {"by name without an order", {}, {"BiocGenerics", "MASS", "stats", "zoo"}},
        {"attached first, then base and recommended",
         {"stats", "graphics", "utils", "base", "MASS"},
         {"stats", "MASS", "BiocGenerics", "zoo"}},
        {"a package attached later masks stats", {"zoo", "stats", "base"}, {"zoo", "stats", "BiocGenerics", "MASS"}},
        {"names twice and names without the topic", {"lm", "stats", "stats", "nothere"}, {"stats", "BiocGenerics", "MASS", "zoo"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HelpModel::documentingPackages(topics, QStringLiteral("sd"), c.order), c.packages);
    }
    // Topic names are matched with their case, and a topic nobody documents gives an empty list.
    EXPECT_EQ(HelpModel::documentingPackages(topics, QStringLiteral("SD"), {}), QStringList());

    ModelFixture f;
    f.topics = topics;
    f.order = QStringList{QStringLiteral("stats"), QStringLiteral("base")};
    // The spaces are trimmed for the lookup but stay in the field, as the check of searchText()
    // below shows.
    f.model.search(QStringLiteral(" sd "));
    EXPECT_EQ(f.shown(), QStringLiteral("rhelp://r/library/stats/help/sd"));
    EXPECT_EQ(f.model.topicChoices(),
              (HelpModel::TopicChoices{QStringLiteral("sd"), {"stats", "BiocGenerics", "MASS", "zoo"}}));
    // These are the topic's choices without the package whose page is open, so the list changes
    // with each choice while topicChoices() keeps all four.
    EXPECT_EQ(f.model.otherChoices(), (QStringList{"BiocGenerics", "MASS", "zoo"}));
    EXPECT_EQ(f.model.searchText(), QStringLiteral(" sd "));

    // Another of them: the field and the choices stay, stats is offered.
    f.model.openChoice(QStringLiteral("BiocGenerics"));
    EXPECT_EQ(f.shown(), QStringLiteral("rhelp://r/library/BiocGenerics/help/sd"));
    EXPECT_EQ(f.model.otherChoices(), (QStringList{"stats", "MASS", "zoo"}));
    EXPECT_EQ(f.model.searchText(), QStringLiteral(" sd "));
    // A package that is not among the choices is ignored, and the open page stays.
    f.model.openChoice(QStringLiteral("nothere"));
    EXPECT_EQ(f.shown(), QStringLiteral("rhelp://r/library/BiocGenerics/help/sd"));

    // A topic of one package asks R for no order and offers nothing.
    const int asked = f.orderAsked;
    f.model.search(QStringLiteral("lm"));
    EXPECT_EQ(f.orderAsked, asked);
    EXPECT_FALSE(f.model.topicChoices().has_value());
    EXPECT_TRUE(f.model.otherChoices().isEmpty());

    // R failing to answer the order leaves the packages by name.
    f.order.reset();
    f.model.search(QStringLiteral("sd"));
    EXPECT_EQ(f.shown(), QStringLiteral("rhelp://r/library/BiocGenerics/help/sd"));
}

// The field shows what was searched for, so it must not outlive the page that the search opened.
// The model clears it when another page opens, unless its text has changed since that search.
TEST(HelpModel, APageOpenedOtherThanByASearchClearsTheField)
{
    ModelFixture f;
    f.topics = {{QStringLiteral("base"), {QStringLiteral("sd")}}, {QStringLiteral("stats"), {QStringLiteral("sd")}}};
    f.order = QStringList{QStringLiteral("stats")};
    QStringList texts;
    // Gathers the field's text at each change, which also shows that opening a page clears it with
    // a single signal.
    QObject::connect(&f.model, &HelpModel::searchTextChanged, &f.model, [&] { texts.append(f.model.searchText()); });

    f.model.search(QStringLiteral("linear regression"));
    EXPECT_EQ(f.model.currentURL()->path(), QStringLiteral("/doc/html/Search"));
    f.model.showTopic(QStringLiteral("lm"), QStringLiteral("stats"));
    EXPECT_EQ(f.model.searchText(), QString());

    // Two packages document "sd", so there are choices here for the next page to clear along with
    // the text.
    f.model.search(QStringLiteral("sd"));
    ASSERT_HAS_VALUE(f.model.topicChoices());
    f.model.load(HelpModel::home());
    EXPECT_EQ(f.model.searchText(), QString());
    EXPECT_FALSE(f.model.topicChoices().has_value());
    EXPECT_EQ(texts, (QStringList{"linear regression", "", "sd", ""}));

    // Text typed since the last search is the user's, and stays.
    f.model.search(QStringLiteral("sd"));
    // The field now differs from the last search, "sd", and that difference is what makes the next
    // open() leave it alone.
    f.model.setSearchText(QStringLiteral("var"));
    f.model.open(QStringLiteral("/library/stats/help/var"), std::nullopt);
    EXPECT_EQ(f.model.searchText(), QStringLiteral("var"));
}

TEST(HelpModel, TextAndPagesWithRStoppedAreNone)
{
    ModelFixture f;
    // The outer optional tells whether a reply has come, the inner one what it was. With a single
    // optional, "no reply yet" and "a reply of none" would look the same.
    std::optional<std::optional<QString>> reply;
    f.model.text(QStringLiteral("lm"), std::nullopt, nullptr, [&](std::optional<QString> text) { reply = text; });
    ASSERT_TRUE(test::waitUntil([&] { return reply.has_value(); }));
    EXPECT_FALSE(reply->has_value());
    std::optional<std::optional<JSONValue>> page;
    // The same holds for a page: with R stopped the caller still gets its reply, with no value in
    // it, so nobody is left waiting.
    f.model.page(QStringLiteral("/library/stats/help/lm"), std::nullopt, nullptr,
                 [&](std::optional<JSONValue> answer) { page = std::move(answer); });
    ASSERT_TRUE(test::waitUntil([&] { return page.has_value(); }));
    EXPECT_FALSE(page->has_value());
}

TEST(HelpModel, TopicsAreKeptUntilREndsAndAFailureIsNotKept)
{
    RSession session;
    std::optional<HelpModel::Topics> given = HelpModel::Topics{{QStringLiteral("stats"), {QStringLiteral("lm")}}};
    int asked = 0;
    HelpModel model{session, [&](QObject *, std::function<void(const std::optional<HelpModel::Topics> &)> reply) {
                        ++asked;
                        reply(given);
                    }};
    QList<HelpModel::Topics> answers;
    // The caller is handed a plain topics value, not an optional, so a failure reaches it as empty
    // topics.
    const auto ask = [&] { model.topics(nullptr, [&](const HelpModel::Topics &topics) { answers.append(topics); }); };
    ask();
    // Answered from what the first request brought: there are two answers, but the provider was
    // asked once.
    ask();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[1], *given);
    EXPECT_EQ(model.topicsCache(), given);

    // Another R may have other packages, so the end of the session drops the kept topics and the
    // next request asks again.
    model.sessionEnded();
    EXPECT_FALSE(model.topicsCache().has_value());
    // Makes the next request fail. If the empty answer were kept, help would find no topics until
    // R ended; the empty cache at the end shows that a later request can try again.
    given.reset();
    ask();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(answers.last().isEmpty());
    EXPECT_FALSE(model.topicsCache().has_value());
}

TEST(HelpModel, ShowHelpOpensThePageOnTheHelpTab)
{
    WorkspaceFixture f;
    // Starts with the inspector hidden, so the checks below prove that showing a topic both picks
    // the Help tab and brings the inspector back.
    f.workspace->viewState().setShowInspector(false);
    // Without a package the topic is looked up in base, and the brackets are percent-encoded in
    // the path.
    f.workspace->help().showTopic(QStringLiteral("[["), std::nullopt);
    EXPECT_EQ(f.workspace->help().currentURL()->toString(QUrl::FullyEncoded),
              QStringLiteral("rhelp://r/library/base/help/%5B%5B"));
    EXPECT_EQ(f.workspace->viewState().inspectorTab(), InspectorTab::Help);
    EXPECT_TRUE(f.workspace->viewState().showInspector());

    // Moves to another tab first; otherwise Help would still be chosen from the call before and
    // the last check would prove nothing.
    f.workspace->viewState().setInspectorTab(InspectorTab::Plots);
    f.workspace->help().showPackageDocumentation(QStringLiteral("stats"));
    EXPECT_EQ(f.workspace->help().currentURL()->toString(QUrl::FullyEncoded),
              QStringLiteral("rhelp://r/library/stats/html/00Index.html"));
    EXPECT_EQ(f.workspace->viewState().inspectorTab(), InspectorTab::Help);
}

TEST(BrowseRouter, RoutesByTheFirstRuleThatFits)
{
    using T = BrowseRouter::Target;
    // A plain http address on the local machine goes to help when its path is one of R's help
    // pages, and to the viewer otherwise. The same machine over https goes to the desktop. For
    // files the ending decides, whatever its case, so report.HTML counts as HTML. The ftp address
    // ends in .html too, but its scheme rules it out first.
    const std::pair<QUrl, T> cases[] = {
        {QUrl(QStringLiteral("rhelp://r/doc/html/index.html")), T::Help},
        {QUrl(QStringLiteral("http://127.0.0.1:31999/library/stats/html/lm.html?x=1")), T::HelpPath},
        {QUrl(QStringLiteral("http://localhost:31999/doc/html/Search?objects=1&port=31999")), T::HelpPath},
        {QUrl(QStringLiteral("http://127.0.0.1:31999/session/Rvig.1.html")), T::HelpPath},
        {QUrl(QStringLiteral("http://localhost:4321/")), T::Viewer},
        {QUrl(QStringLiteral("https://127.0.0.1/library/x")), T::Desktop},
        {QUrl(QStringLiteral("https://www.r-project.org/")), T::Desktop},
        {QUrl(QStringLiteral("mailto:r-help@r-project.org")), T::Desktop},
        {QUrl::fromLocalFile(QStringLiteral("/tmp/report.HTML")), T::Viewer},
        {QUrl::fromLocalFile(QStringLiteral("/tmp/report.htm")), T::Viewer},
        {QUrl::fromLocalFile(QStringLiteral("/tmp/paper.pdf")), T::Desktop},
        {QUrl::fromLocalFile(QStringLiteral("/tmp/plot.png")), T::Note},
        {QUrl(QStringLiteral("ftp://example.org/a.html")), T::Note},
    };
    for (const auto &[url, target] : cases)
        EXPECT_EQ(BrowseRouter::route(url).target, target) << url.toString().toStdString();
    // Host and port are dropped, so port 1 serves as well as 31999 above. The path keeps its
    // leading slash and the query loses its "?", the form in which HelpModel::open() takes them.
    const BrowseRouter::Route help = BrowseRouter::route(QUrl(QStringLiteral("http://127.0.0.1:1/library/stats/html/lm.html?x=1")));
    EXPECT_EQ(help.path, QStringLiteral("/library/stats/html/lm.html"));
    EXPECT_EQ(help.query, std::optional<QString>(QStringLiteral("x=1")));
}

TEST(BrowseRouter, EventsReachTheirPlaces)
{
    WorkspaceFixture f;
    WorkspaceViewState &view = f.workspace->viewState();
    view.setShowInspector(false);
    // R's own help address is rewritten to the rhelp scheme, query included, and does not go to
    // the viewer although it is a local page.
    f.deliver(SessionEvent::Browse{QUrl(QStringLiteral("http://127.0.0.1:31999/library/stats/html/lm.html?x=1"))});
    EXPECT_EQ(f.workspace->help().currentURL()->toString(QUrl::FullyEncoded),
              QStringLiteral("rhelp://r/library/stats/html/lm.html?x=1"));
    EXPECT_EQ(view.inspectorTab(), InspectorTab::Help);
    EXPECT_TRUE(view.showInspector());

    // Hidden again, so that the viewer event has to bring the inspector back by itself.
    view.setShowInspector(false);
    f.deliver(SessionEvent::Viewer{QUrl(QStringLiteral("http://localhost:4321/"))});
    EXPECT_EQ(view.viewerURL(), std::optional<QUrl>(QUrl(QStringLiteral("http://localhost:4321/"))));
    EXPECT_EQ(view.inspectorTab(), InspectorTab::Viewer);
    EXPECT_TRUE(view.showInspector());
    // The same page again: loaded again, its problem gone.
    view.setViewerProblem(ViewerProblem{ViewerProblem::PandocMissing{}});
    // A Browse event for a local page ends in the same place as the Viewer event above. As the
    // address is already shown, setting it again would change nothing, so the reload count is what
    // goes up, here to 1.
    f.deliver(SessionEvent::Browse{QUrl(QStringLiteral("http://localhost:4321/"))});
    EXPECT_EQ(view.viewerReloads(), 1);
    EXPECT_FALSE(view.viewerProblem().has_value());

    f.deliver(SessionEvent::Browse{QUrl(QStringLiteral("https://www.r-project.org/"))});
    f.deliver(SessionEvent::Browse{QUrl::fromLocalFile(QStringLiteral("/tmp/paper.pdf"))});
    EXPECT_EQ(f.opened, (QList<QUrl>{QUrl(QStringLiteral("https://www.r-project.org/")),
                                     QUrl::fromLocalFile(QStringLiteral("/tmp/paper.pdf"))}));

    const QUrl png = QUrl::fromLocalFile(QStringLiteral("/tmp/plot.png"));
    // An address that is not opened is told in the console instead, as a single note in the last
    // cell.
    f.deliver(SessionEvent::Browse{png});
    ASSERT_FALSE(f.workspace->console().cells().isEmpty());
    const ConsoleModel::Cell &last = f.workspace->console().cells().back();
    ASSERT_EQ(last.items.size(), 1);
    // Yields null if the item is of another kind, hence the assertion before the text is read.
    const auto *note = std::get_if<ConsoleModel::Item::Note>(&last.items.front().kind);
    ASSERT_NE(note, nullptr);
    const bool noted = note->text == QStringLiteral("Not opened: file:///tmp/plot.png. From R, Vesk opens only web "
                                                    "pages, email links, and HTML or PDF files.");
    EXPECT_TRUE(noted);
}

namespace {

// The help model's hover cards with a stand-in for R's answers.
struct HoverFixture {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    RSession session;
    // The request for topics is left without a reply: these tests hover over words and do not
    // search.
    HelpModel model{session, [](QObject *, std::function<void(const std::optional<HelpModel::Topics> &)>) {}};
    QStringList asked;
    // Tokens R knows nothing about answer none.
    QStringList unknown;

    HoverFixture()
    {
        // The first hover in a test relies on the default delay, so the defaults must be in place
        // before it.
        preferences.registerDefaults();
        // The delay is handed over as a function, not a number, so a test can change the
        // preference and have the next hover follow it.
        model.setHoverHost({[this] { return preferences.hoverDelay(); },
                            [this](const QString &token, QObject *, std::function<void(std::optional<HoverInfo>)> reply) {
                                // Noted before the token is looked at, so an unknown word counts
                                // as asked too. The reply comes within the call, so with a delay
                                // of 0 the card is there when hover() returns.
                                asked.append(token);
                                if (unknown.contains(token)) {
                                    reply(std::nullopt);
                                    return;
                                }
                                HoverInfo info;
                                info.kind = HoverInfo::Kind::function;
                                info.title = token;
                                reply(info);
                            }});
    }
    QString shown() const { return model.hoverInfo() ? model.hoverInfo()->title : QString(); }
};

} // namespace

// A hover first waits, and R is asked only when the wait is over. The wait is the preference less
// 100 milliseconds: 250 gives 150, and 80 leaves nothing to wait for.
TEST(HelpModel, HoverWaitsTheDelayLessATenthOfASecond)
{
    HoverFixture f;
    const QRectF word(10, 20, 30, 12);
    QElapsedTimer clock;
    clock.start();
    f.model.hover(QStringLiteral("lm"), word);
    // There is a task while the hover waits, and none once the card has come.
    EXPECT_TRUE(f.model.hoverTask());
    test::pumpEvents(20);
    EXPECT_TRUE(f.asked.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !f.asked.isEmpty(); }));
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_EQ(f.shown(), QStringLiteral("lm"));
    EXPECT_EQ(f.model.hoverRect(), word);
    EXPECT_FALSE(f.model.hoverTask());

    // 100 or less: at once. The rectangle is there before the card.
    f.preferences.set(QStringLiteral("hoverDelay"), qint64(80));
    QRectF rectWhenShown;
    // Reads the rectangle inside the signal. A view that places the card when told of it would use
    // the previous word's place if the rectangle were set afterwards.
    QObject::connect(&f.model, &HelpModel::hoverInfoChanged, &f.model, [&] { rectWhenShown = f.model.hoverRect(); });
    f.model.hover(QStringLiteral("glm"), QRectF(1, 2, 0, 0));
    EXPECT_EQ(f.asked.last(), QStringLiteral("glm"));
    EXPECT_EQ(rectWhenShown, QRectF(1, 2, 0, 0));

    // Off: nothing, and the pending one is cancelled.
    f.preferences.set(QStringLiteral("hoverDelay"), qint64(250));
    f.model.hover(QStringLiteral("nls"), word);
    f.preferences.set(QStringLiteral("hoverDelay"), qint64(-1));
    // With hovers off this call asks for nothing, but it still has to stop the wait that "nls"
    // began two lines above.
    f.model.hover(QStringLiteral("aov"), word);
    // Longer than the 150 milliseconds "nls" would have waited, so a wait left running would have
    // made a third request by now.
    test::pumpEvents(250);
    EXPECT_EQ(f.asked.size(), 2);

    // A number stored as text is not one: the default.
    f.preferences.set(QStringLiteral("hoverDelay"), QStringLiteral("50"));
    clock.restart();
    f.model.hover(QStringLiteral("nls"), word);
    ASSERT_TRUE(test::waitUntil([&] { return f.asked.size() == 3; }));
    EXPECT_GE(clock.elapsed(), 150);

    // Nothing known keeps the card shown.
    f.unknown = {QStringLiteral("zzz")};
    f.preferences.set(QStringLiteral("hoverDelay"), qint64(0));
    // The word is asked about, but the answer is none. Both the title and the rectangle stay those
    // of "nls", so the old card does not jump to the unknown word.
    f.model.hover(QStringLiteral("zzz"), QRectF(5, 5, 5, 5));
    EXPECT_EQ(f.shown(), QStringLiteral("nls"));
    EXPECT_EQ(f.model.hoverRect(), word);
}

TEST(HelpModel, OnlyTheLastHoverAsksAndTheCardOutlivesTheWordBriefly)
{
    HoverFixture f;
    f.model.hover(QStringLiteral("first"), {});
    // Shorter than the wait of the first hover, so the second one replaces it before R is asked.
    test::pumpEvents(50);
    f.model.hover(QStringLiteral("second"), {});
    ASSERT_TRUE(test::waitUntil([&] { return !f.shown().isEmpty(); }));
    EXPECT_EQ(f.asked, QStringList{QStringLiteral("second")});

    // Leaving the word: the card goes half a second later...
    QElapsedTimer clock;
    clock.start();
    f.model.hoverEnded();
    ASSERT_TRUE(test::waitUntil([&] { return !f.model.hoverInfo(); }));
    // The few milliseconds off allow for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), HelpModel::hoverKeep - 5);

    // ...unless the pointer reached the card meanwhile.
    f.preferences.set(QStringLiteral("hoverDelay"), qint64(0));
    f.model.hover(QStringLiteral("third"), {});
    f.model.hoverEnded();
    test::pumpEvents(100);
    // Comes 100 milliseconds after the word was left, while the card is still up, and holds it
    // there past the time it would have gone.
    f.model.setCardHovered(true);
    test::pumpEvents(HelpModel::hoverKeep + 100);
    EXPECT_EQ(f.shown(), QStringLiteral("third"));
    // A new hover within the grace period cancels the hiding too.
    f.model.setCardHovered(false);
    f.model.hoverEnded();
    test::pumpEvents(100);
    f.model.hover(QStringLiteral("fourth"), {});
    test::pumpEvents(HelpModel::hoverKeep + 100);
    EXPECT_EQ(f.shown(), QStringLiteral("fourth"));
}

TEST(HelpModel, ANewPageTakesTheCardAndTheCardAskedForWithIt)
{
    HoverFixture f;
    f.preferences.set(QStringLiteral("hoverDelay"), qint64(0));
    f.model.hover(QStringLiteral("lm"), {});
    ASSERT_EQ(f.shown(), QStringLiteral("lm"));
    // With the pointer on the card it would normally stay, so this shows that a new page overrides
    // that and resets the flag too.
    f.model.setCardHovered(true);
    // A link, or Back: the page changes under the card.
    f.model.open(QStringLiteral("/library/stats/html/glm.html"), std::nullopt);
    EXPECT_FALSE(f.model.hoverInfo());
    EXPECT_FALSE(f.model.cardHovered());

    // A card still on its way for the old page never comes.
    f.preferences.set(QStringLiteral("hoverDelay"), qint64(250));
    f.model.hover(QStringLiteral("nls"), {});
    f.model.open(QStringLiteral("/library/stats/html/nls.html"), std::nullopt);
    // Outlasts the 150 milliseconds of the pending hover. The one request on record is still "lm":
    // the wait itself was cancelled, not just its answer thrown away.
    test::pumpEvents(400);
    EXPECT_TRUE(f.asked.size() == 1 && !f.model.hoverInfo());

    // Escape or a click elsewhere, as the pane reports them.
    f.preferences.set(QStringLiteral("hoverDelay"), qint64(0));
    f.model.hover(QStringLiteral("aov"), {});
    ASSERT_EQ(f.shown(), QStringLiteral("aov"));
    // Takes the card at once, without the grace period that hoverEnded() gives.
    f.model.dropHover();
    EXPECT_FALSE(f.model.hoverInfo());
}

TEST(HelpModel, TheWorkspaceAnswersHoversFromWhatRSaid)
{
    WorkspaceFixture f;
    f.preferences.set(QStringLiteral("hoverDelay"), qint64(0));
    HoverInfo known;
    known.kind = HoverInfo::Kind::topic;
    known.title = QStringLiteral("Syntax");
    // The answer is put in the cache beforehand, so the hover can be answered through the
    // workspace's own services with no R running.
    f.workspace->hovers().cache().insert(std::nullopt, QStringLiteral("Syntax"), known);
    f.workspace->help().hover(QStringLiteral("Syntax"), QRectF(3, 4, 5, 6));
    ASSERT_TRUE(test::waitUntil([&] { return f.workspace->help().hoverInfo().has_value(); }));
    EXPECT_EQ(f.workspace->help().hoverInfo()->title, QStringLiteral("Syntax"));
    // R is not running: an unknown word shows nothing.
    f.workspace->help().setHoverInfo(std::nullopt);
    f.workspace->help().hover(QStringLiteral("other"), {});
    test::pumpEvents(50);
    EXPECT_FALSE(f.workspace->help().hoverInfo());
}

// Messages arrive as loosely typed maps, so dispatch() must cope with missing and mistyped values.
// A hover needs a token that is text; bad or absent numbers in the rectangle do not stop it.
TEST(HelpBridge, HoverMessages)
{
    QList<std::pair<QString, QRectF>> hovers;
    int ended = 0;
    HelpBridge::Actions actions;
    actions.hover = [&](const QString &token, const QRectF &rect) { hovers.append({token, rect}); };
    actions.hoverEnd = [&] { ++ended; };
    auto message = [](QVariantMap map) { return QVariant(map); };
    HelpBridge::dispatch(message({{"action", "hover"}, {"token", "lm"}, {"x", 1.5}, {"y", 2}, {"width", 30}, {"height", 12}}),
                         actions);
    // The missing width and height become 0, and the position is kept.
    HelpBridge::dispatch(message({{"action", "hover"}, {"token", "glm"}, {"x", 4}, {"y", 5}}), actions);
    // Text is not read as a number, even "7", and neither is a null value. Both become 0, and the
    // hover still goes through.
    HelpBridge::dispatch(message({{"action", "hover"}, {"token", "t"}, {"x", "7"}, {"y", QVariant()}}), actions);
    // Without a token, or with a number for one as in the next message, there is no word to ask
    // about and the message is dropped.
    HelpBridge::dispatch(message({{"action", "hover"}, {"x", 4}, {"y", 5}}), actions);
    HelpBridge::dispatch(message({{"action", "hover"}, {"token", 3}}), actions);
    HelpBridge::dispatch(message({{"action", "hoverEnd"}}), actions);
    // Action names are matched with their case, so this one is ignored and the count of ended
    // hovers stays at 1.
    HelpBridge::dispatch(message({{"action", "HoverEnd"}}), actions);
    EXPECT_EQ(hovers, (QList<std::pair<QString, QRectF>>{{"lm", QRectF(1.5, 2, 30, 12)},
                                                         {"glm", QRectF(4, 5, 0, 0)},
                                                         {"t", QRectF(0, 0, 0, 0)}}));
    EXPECT_EQ(ended, 1);
}
