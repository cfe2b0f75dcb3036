// The help model without a web view, and where R's browse and viewer
// requests go.
#include "App/BrowseRouter.h"
#include "App/Workspace.h"
#include "App/WorkspaceViewState.h"
#include "Panes/DocumentStore.h"
#include "Panes/HelpModel.h"
#include "Preferences/Preferences.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vesk;

namespace {

// The model is declared last because it takes the session and its callback uses topics and asked;
// these must be built before it and outlive it.
struct ModelFixture {
    RSession session;
    HelpModel::Topics topics;
    int asked = 0;
    // The reply is made before the call returns, so a test can look at the result right after
    // search(). topics is read at that moment and may be filled after the fixture is built.
    HelpModel model{session, [this](QObject *, std::function<void(const HelpModel::Topics &)> reply) {
                        ++asked;
                        reply(topics);
                    }};
};

// The order of the members matters: preferences needs the folder's path, and make() runs while
// workspace is being initialised and uses the members above it.
struct WorkspaceFixture {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    QList<QUrl> opened;
    std::unique_ptr<Workspace> workspace = make();

    std::unique_ptr<Workspace> make()
    {
        Workspace::Services services;
        // History goes to the temporary folder, so a test neither reads nor changes the user's
        // own.
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        // Whatever is installed on the machine, the workspace is told there is no R.
        services.findR = [](const QString &) { return std::nullopt; };
        // Takes the desktop's place: the URL is only recorded, and true reports it as opened.
        services.documentPlatform.openURL = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        return std::make_unique<Workspace>(preferences, services);
    }
    // Calls the handler set on the session directly, as if the session had raised the event, so no
    // running R is needed.
    void deliver(const SessionEvent &event) { workspace->session().onEvent()(event); }
};

} // namespace

TEST(HelpModel, OpenBuildsTheSchemesURL)
{
    ModelFixture f;
    EXPECT_FALSE(f.model.currentURL().has_value());
    f.model.open(QStringLiteral("library/stats/html/00Index.html"), std::nullopt);
    EXPECT_EQ(f.model.currentURL()->toString(), QStringLiteral("rhelp://r/library/stats/html/00Index.html"));
    // A query that is present but empty still leaves the "?"; with nullopt, as above, there is
    // none.
    f.model.open(QStringLiteral("/doc/html/Search"), QString());
    EXPECT_EQ(f.model.currentURL()->toString(), QStringLiteral("rhelp://r/doc/html/Search?"));
    f.model.open(QStringLiteral("/doc/html/Search"), QStringLiteral("pattern=a%2Bb"));
    // The query goes in already encoded. FullyEncoded shows that "%2B" was neither decoded to "+"
    // nor encoded again to "%252B".
    EXPECT_EQ(f.model.currentURL()->toString(QUrl::FullyEncoded), QStringLiteral("rhelp://r/doc/html/Search?pattern=a%2Bb"));
    EXPECT_EQ(HelpModel::home().toString(), QStringLiteral("rhelp://r/doc/html/packages.html"));
}

TEST(HelpModel, SearchOpensATopicOrRsSearch)
{
    ModelFixture f;
    f.topics = {{QStringLiteral("base"), {QStringLiteral("print")}},
                {QStringLiteral("stats"), {QStringLiteral("lm"), QStringLiteral("a/b")}}};
    f.model.search(QStringLiteral(" \t "));
    // Blank text ends the search before the topics are even fetched.
    EXPECT_EQ(f.asked, 0);
    EXPECT_FALSE(f.model.currentURL().has_value());

    // The spaces and the tab are trimmed, and "lm" is found under stats, so the URL names that
    // package.
    f.model.search(QStringLiteral("  lm\t"));
    EXPECT_EQ(f.model.currentURL()->toString(QUrl::FullyEncoded), QStringLiteral("rhelp://r/library/stats/help/lm"));
    // The slash belongs to the topic's name. Left as it is, it would split the name into two parts
    // of the path, so it has to become "%2F".
    f.model.search(QStringLiteral("a/b"));
    EXPECT_EQ(f.model.currentURL()->toString(QUrl::FullyEncoded), QStringLiteral("rhelp://r/library/stats/help/a%2Fb"));
    // Case matters.
    f.model.search(QStringLiteral("LM"));
    EXPECT_EQ(f.model.currentURL()->path(), QStringLiteral("/doc/html/Search"));

    // Characters with a meaning in a query are encoded: "+" as %2B, the space as %20, "&" as %26
    // and "=" as %3D. A bare "&d=e" would start a parameter of its own.
    f.model.search(QStringLiteral("a+b c&d=e"));
    EXPECT_EQ(f.model.currentURL()->query(QUrl::FullyEncoded),
              QStringLiteral("pattern=a%2Bb%20c%26d%3De&fields.alias=1&fields.title=1&fields.concept=1&ignore.case=1"
                             "&types.help=1&types.vignette=1&types.demo=1"));
}

TEST(HelpModel, TextWithRStoppedIsNone)
{
    ModelFixture f;
    // The outer optional says whether a reply came, the inner one what it held. With a single one,
    // no reply yet and a reply of "none" would look alike.
    std::optional<std::optional<QString>> reply;
    f.model.text(QStringLiteral("lm"), std::nullopt, nullptr, [&](std::optional<QString> text) { reply = text; });
    ASSERT_TRUE(test::waitUntil([&] { return reply.has_value(); }));
    EXPECT_FALSE(reply->has_value());
}

TEST(HelpModel, ShowHelpOpensThePageOnTheHelpTab)
{
    WorkspaceFixture f;
    // Hidden first, so that the last check can pass only if showHelp() brings the inspector back.
    f.workspace->viewState().setShowInspector(false);
    // No package is given, yet the page is found under base; each "[" is encoded as %5B in the
    // path.
    f.workspace->showHelp(QStringLiteral("[["), std::nullopt);
    EXPECT_EQ(f.workspace->help().currentURL()->toString(QUrl::FullyEncoded),
              QStringLiteral("rhelp://r/library/base/help/%5B%5B"));
    EXPECT_EQ(f.workspace->viewState().inspectorTab(), InspectorTab::Help);
    EXPECT_TRUE(f.workspace->viewState().showInspector());
}

TEST(BrowseRouter, RoutesByTheFirstRuleThatFits)
{
    using T = BrowseRouter::Target;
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
    // Host and port are dropped from a help address; path and query are kept apart, the two
    // arguments HelpModel::open() takes.
    const BrowseRouter::Route help = BrowseRouter::route(QUrl(QStringLiteral("http://127.0.0.1:1/library/stats/html/lm.html?x=1")));
    EXPECT_EQ(help.path, QStringLiteral("/library/stats/html/lm.html"));
    EXPECT_EQ(help.query, std::optional<QString>(QStringLiteral("x=1")));
}

TEST(BrowseRouter, EventsReachTheirPlaces)
{
    WorkspaceFixture f;
    WorkspaceViewState &view = f.workspace->viewState();
    // Hidden again before the Viewer event too, so each event has to show the inspector by itself.
    view.setShowInspector(false);
    f.deliver(SessionEvent::Browse{QUrl(QStringLiteral("http://127.0.0.1:31999/library/stats/html/lm.html?x=1"))});
    EXPECT_EQ(f.workspace->help().currentURL()->toString(QUrl::FullyEncoded),
              QStringLiteral("rhelp://r/library/stats/html/lm.html?x=1"));
    EXPECT_EQ(view.inspectorTab(), InspectorTab::Help);
    EXPECT_TRUE(view.showInspector());

    view.setShowInspector(false);
    f.deliver(SessionEvent::Viewer{QUrl(QStringLiteral("http://localhost:4321/"))});
    EXPECT_EQ(view.viewerURL(), std::optional<QUrl>(QUrl(QStringLiteral("http://localhost:4321/"))));
    EXPECT_EQ(view.inspectorTab(), InspectorTab::Viewer);
    EXPECT_TRUE(view.showInspector());
    // The same page again: loaded again, its problem gone.
    view.setViewerProblem(ViewerProblem{ViewerProblem::PandocMissing{}});
    // A Browse event for a local page ends in the viewer just as a Viewer event does. The URL is
    // the same as before, so only the reload count shows that it was loaded again.
    f.deliver(SessionEvent::Browse{QUrl(QStringLiteral("http://localhost:4321/"))});
    EXPECT_EQ(view.viewerReloads(), 1);
    EXPECT_FALSE(view.viewerProblem().has_value());

    f.deliver(SessionEvent::Browse{QUrl(QStringLiteral("https://www.r-project.org/"))});
    f.deliver(SessionEvent::Browse{QUrl::fromLocalFile(QStringLiteral("/tmp/paper.pdf"))});
    // Both addresses reach the recording openURL, in the order they were delivered; the PDF goes
    // there although it is a local file.
    EXPECT_EQ(f.opened, (QList<QUrl>{QUrl(QStringLiteral("https://www.r-project.org/")),
                                     QUrl::fromLocalFile(QStringLiteral("/tmp/paper.pdf"))}));

    const QUrl png = QUrl::fromLocalFile(QStringLiteral("/tmp/plot.png"));
    f.deliver(SessionEvent::Browse{png});
    // A file of a kind that is not opened leaves a note in the console. The ASSERTs come before
    // back() and front(), which must not be called on an empty list.
    ASSERT_FALSE(f.workspace->console().cells().isEmpty());
    const ConsoleModel::Cell &last = f.workspace->console().cells().back();
    ASSERT_EQ(last.items.size(), 1);
    // get_if gives null when the item is of another kind, so the pointer is checked before its
    // text is read.
    const auto *note = std::get_if<ConsoleModel::Item::Note>(&last.items.front().kind);
    ASSERT_NE(note, nullptr);
    const bool noted = note->text == QStringLiteral("Not opened: file:///tmp/plot.png. From R, Vesk opens only web "
                                                    "pages, email links, and HTML or PDF files.");
    EXPECT_TRUE(noted);
}
