// The workspace's hover lookups and jump to definition with the real R,
// the card's buttons acting on a live workspace, and screens of the cards.
#include "LiveWorkspace.h"
#include "LiveRSession.h"

#include "App/HoverService.h"
#include "Panes/DataDocument.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/HelpModel.h"
#include "Panes/PlotStore.h"
#include "R/HoverInfo.h"
#include "R/RLiteral.h"
#include "Views/Hover/HoverCard.h"

#include "../Vesk/Screens.h"
#include "ValueAssertions.h"

#include <QFile>
#include <QPushButton>

using namespace vesk;
using vesk::test::LiveRSession;
using vesk::test::LiveWorkspace;

namespace {

// The answer, and whether it came at once (nothing was sent to R).
struct Answer {
    // Set by the callback and watched by hover(). While it is false the other two fields hold
    // nothing but their defaults.
    bool arrived = false;
    // True when the callback ran before the service's call had returned. An answer from the cache
    // and a refusal to ask a busy R both count, so it needs reading together with info.
    bool atOnce = false;
    // Empty when R knows nothing of the token and also when R was not asked. In the second case
    // atOnce is true as well.
    std::optional<HoverInfo> info;
};

// Turns the service's callback into a return value: it asks, then waits until the callback has
// run. A wait that runs out is recorded as a failure naming the token, and the caller still gets
// an Answer, with arrived false.
Answer hover(Workspace &workspace, const QString &token, const std::optional<QString> &qualifier = std::nullopt)
{
    auto answer = std::make_shared<Answer>();
    bool returned = false;
    workspace.hovers().hover(token, qualifier, &workspace, [answer, &returned](std::optional<HoverInfo> info) {
        answer->arrived = true;
        // The flag is still false while the service's call is on the stack, so a callback made
        // from inside that call gives true and a later one gives false.
        answer->atOnce = !returned;
        answer->info = std::move(info);
    });
    // Has to come before the wait, so that callbacks made during the wait count as late ones.
    returned = true;
    EXPECT_TRUE(test::waitUntil([&] { return answer->arrived; }, 60000)) << token.toStdString();
    return *answer;
}

// Gives each open item that is not a script as "expression | title", in the store's order. The two
// differ when a name needs quoting: the table `my data` reads "`my data` | my data".
QStringList dataTabs(Workspace &workspace)
{
    QStringList out;
    for (const OpenItem &item : workspace.documents().items()) {
        if (!item.isScript())
            out.append(item.data()->expr() + QStringLiteral(" | ") + item.data()->title());
    }
    return out;
}

// An empty string stands for no page, so a wait that compares with an address just goes on until
// there is one.
QString helpURL(Workspace &workspace)
{
    return workspace.help().currentURL() ? workspace.help().currentURL()->toString() : QString();
}

} // namespace

// Takes one R session through the states that matter to a lookup: idle, running code, stopped in
// the browser, restarted. The order counts, because the busy part relies on df having been cached
// by the first part, and the check for an emptied cache relies on something having been in it.
TEST(HoverWorkspace, AsksROnlyWhenItMayAndCachesUntilTheEnvironmentChanges)
{
    LiveWorkspace live;
    Workspace &workspace = *live.workspace;
    workspace.startR(false);
    ASSERT_TRUE(live.idle());
    // x is both a variable and a column of df, and the two lists have names with a bar in them;
    // the lookups of pairs below depend on both.
    ASSERT_TRUE(live.run(QStringLiteral("df <- data.frame(x = 1:3); x <- 5; `a|b` <- list(c = 1:2); a <- list(`b|c` = letters)")).ok);

    const Answer first = hover(workspace, QStringLiteral("df"));
    ASSERT_HAS_VALUE(first.info);
    // Nothing has been looked up yet, so this answer has to come from R, after the call has
    // returned.
    EXPECT_FALSE(first.atOnce);
    EXPECT_TRUE(hover(workspace, QStringLiteral("df")).atOnce) << "a cached answer sends nothing";

    // The keys are pairs.
    const Answer plain = hover(workspace, QStringLiteral("x"));
    const Answer column = hover(workspace, QStringLiteral("x"), QStringLiteral("df"));
    ASSERT_TRUE(plain.info && column.info);
    EXPECT_EQ(plain.info->kind, HoverInfo::Kind::object);
    EXPECT_EQ(column.info->kind, HoverInfo::Kind::column);
    EXPECT_EQ(column.info->parentObject, QStringLiteral("df"));
    EXPECT_EQ(column.info->columnName, QStringLiteral("x"));
    // Joined with a bar, both pairs would read a|b|c: a with `b|c`, and `a|b` with c. Only a key
    // that keeps qualifier and token apart tells them from each other.
    const Answer left = hover(workspace, QStringLiteral("b|c"), QStringLiteral("a"));
    // The qualifier is R source and needs its backquotes, while the token is the bare name, as in
    // the line above.
    const Answer right = hover(workspace, QStringLiteral("c"), QStringLiteral("`a|b`"));
    ASSERT_TRUE(left.info && right.info);
    // letters is character and 1:2 is integer, so a key shared by the two would give the second
    // lookup the subtitle of the first.
    EXPECT_EQ(left.info->subtitle, QStringLiteral("character"));
    EXPECT_EQ(right.info->subtitle, QStringLiteral("integer"));

    // Nothing known is not cached.
    EXPECT_FALSE(hover(workspace, QStringLiteral("nothingHere")).info);
    // Looks in the cache itself, since an empty answer that had been stored would look the same to
    // the caller as a new one.
    EXPECT_FALSE(workspace.hovers().cache().find(std::nullopt, QStringLiteral("nothingHere")));

    // While R runs the user's code only the cache answers.
    const std::size_t cached = workspace.hovers().cache().size();
    // The sleep keeps the session executing while the two lookups below are made. live.run() would
    // not do here, as it hands back the finished result.
    workspace.run(QStringLiteral("Sys.sleep(2)"), ExecOrigin::console(), std::nullopt, 1);
    ASSERT_TRUE(test::waitUntil([&] { return workspace.session().isExecuting(); }));
    const Answer busyCached = hover(workspace, QStringLiteral("df"));
    // mean exists in R but has not been looked up yet, so an empty answer given at once shows that
    // R was not asked and that the request was not held back until R is free.
    const Answer busyNew = hover(workspace, QStringLiteral("mean"));
    EXPECT_TRUE(busyCached.atOnce && busyCached.info);
    EXPECT_TRUE(busyNew.atOnce);
    EXPECT_FALSE(busyNew.info);
    ASSERT_TRUE(live.idle());

    // A new listing of the environment empties the cache.
    EXPECT_GT(cached, 0u);
    ASSERT_TRUE(live.run(QStringLiteral("y <- 1")).ok);
    // Waited for and not checked at once, as the listing can arrive after the run itself has
    // ended.
    ASSERT_TRUE(test::waitUntil([&] { return workspace.hovers().cache().isEmpty(); }));

    // The browser is asked, about the global environment.
    workspace.run(QStringLiteral("local({ inside <- 1; browser() })"), ExecOrigin::console(), std::nullopt, 1);
    ASSERT_TRUE(test::waitUntil(
        [&] { return workspace.session().status().kind() == RSession::Status::Kind::Debugging; }, 60000));
    const Answer debugging = hover(workspace, QStringLiteral("df"));
    ASSERT_HAS_VALUE(debugging.info);
    EXPECT_EQ(debugging.info->kind, HoverInfo::Kind::object);
    // Not found although it exists where the browser has stopped, because that frame is not
    // searched.
    EXPECT_FALSE(hover(workspace, QStringLiteral("inside")).info);
    // The browser's command to continue. Without it R stays at the browser prompt and the wait for
    // idle below would not end well.
    workspace.session().sendRaw(QStringLiteral("c"));
    ASSERT_TRUE(live.idle());

    // Restart empties it too.
    ASSERT_HAS_VALUE(hover(workspace, QStringLiteral("df")).info);
    workspace.restartR();
    // Checked with no wait in between: the cache has to be empty by the time restartR() returns,
    // before the new R is ready.
    EXPECT_TRUE(workspace.hovers().cache().isEmpty());
    ASSERT_TRUE(live.idle());
}

// A jump reports nothing back here, so each one is recognised by what it changes: a new data tab
// or the address in the help pane. The cases share one workspace, and the number of data tabs goes
// 1, 2, 3 and has to stay at 3 through the help cases.
TEST(HoverWorkspace, JumpsToTheDefinitionOfEachKind)
{
    LiveWorkspace live;
    Workspace &workspace = *live.workspace;
    workspace.startR(false);
    ASSERT_TRUE(live.idle());
    // fit and e are objects of classes that have a help page, while the class of odd has none.
    // That difference decides below between a page and a tab.
    ASSERT_TRUE(live.run(QStringLiteral("df <- mtcars; `my data` <- data.frame(a = 1); fit <- lm(mpg ~ wt, df); "
                                        "e <- new.env(); odd <- structure(list(a = 1), class = \"noPageForThis\")"))
                    .ok);

    // Fills in the token and the qualifier only; the other fields of the request keep their
    // defaults.
    auto request = [](const QString &token, std::optional<QString> qualifier = std::nullopt) {
        HoverRequest made;
        made.token = token;
        made.qualifier = std::move(qualifier);
        return made;
    };
    workspace.hovers().jumpToDefinition(request(QStringLiteral("my data")));
    ASSERT_TRUE(test::waitUntil([&] { return dataTabs(workspace).size() == 1; }));
    // The tab's expression has to be valid R, hence the backquotes, while its title is the plain
    // name.
    EXPECT_EQ(dataTabs(workspace).last(), QStringLiteral("`my data` | my data"));

    // A column opens the table that holds it, so the new tab is the one of df and not one for mpg.
    workspace.hovers().jumpToDefinition(request(QStringLiteral("mpg"), QStringLiteral("df")));
    ASSERT_TRUE(test::waitUntil([&] { return dataTabs(workspace).size() == 2; }));
    EXPECT_EQ(dataTabs(workspace).last(), QStringLiteral("df | df"));

    // What no table shows and no help page covers still opens its tab,
    // which says why.
    workspace.hovers().jumpToDefinition(request(QStringLiteral("odd")));
    ASSERT_TRUE(test::waitUntil([&] { return dataTabs(workspace).size() == 3; }));
    EXPECT_EQ(dataTabs(workspace).last(), QStringLiteral("odd | odd"));

    struct Case {
        const char *name;
        HoverRequest request;
        QString url;
    };
    // A function or a data set leads to the page in its package, a package to its index, and a
    // word that is not known to an address under base. Only the address is compared, not whether
    // the page exists. No case has the same address as the one before it, so a wait cannot be met
    // by what the previous case left.
    const QList<Case> cases = {
        {"function", request(QStringLiteral("lm")), "rhelp://r/library/stats/help/lm"},
        {"topic", request(QStringLiteral("mtcars")), "rhelp://r/library/datasets/help/mtcars"},
        {"package", request(QStringLiteral("stats")), "rhelp://r/library/stats/html/00Index.html"},
        {"unknown word", request(QStringLiteral("notAThing")), "rhelp://r/library/base/help/notAThing"},
        // An object no table shows: its class's page.
        {"model", request(QStringLiteral("fit")), "rhelp://r/library/stats/help/lm"},
        {"environment", request(QStringLiteral("e")), "rhelp://r/library/base/help/environment"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Hidden and turned to another tab before each case, so that the checks after the jump
        // show what the jump itself did.
        workspace.viewState().setShowInspector(false);
        workspace.viewState().setInspectorTab(InspectorTab::Plots);
        workspace.hovers().jumpToDefinition(c.request);
        EXPECT_TRUE(test::waitUntil([&] { return helpURL(workspace) == c.url; })) << helpURL(workspace).toStdString();
        EXPECT_EQ(workspace.viewState().inspectorTab(), InspectorTab::Help);
        EXPECT_TRUE(workspace.viewState().showInspector());
    }
    // The objects fit and e went to help without opening a tab as odd did.
    EXPECT_EQ(dataTabs(workspace).size(), 3);
}

// Looks first at the kernel's reply about where a function is defined, then at the jump: a
// function with a file opens that script, one without ends at a help address.
TEST(HoverWorkspace, JumpsToTheFileAUserFunctionWasReadFrom)
{
    LiveWorkspace live;
    Workspace &workspace = *live.workspace;
    // R is given the relative name only, yet its reply and the opened script are compared with
    // this full path. That works because R's working directory is the project folder.
    const QString script = QDir(live.projectPath()).filePath(QStringLiteral("defs.R"));
    {
        // The file object lives in this block alone; its end closes the file, which puts the text
        // on disk before R reads it.
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# helpers\n\nscaled <- function(x) {\n  x / max(x)\n}\n");
    }
    workspace.startR(false);
    ASSERT_TRUE(live.idle());
    // Sourced by a relative name, as a user types it; and one typed at the
    // console, which has no file.
    ASSERT_TRUE(live.run(QStringLiteral("source(\"defs.R\"); typed <- function(x) x")).ok);

    // The kernel's answer: the file in full, and the function's first line;
    // nothing for a function typed at the console or one of a package.
    const auto definition = [&](const QString &token) {
        // Being empty means that no reply has come yet. A reply of null is a value of its own and
        // ends the wait.
        std::optional<JSONValue> reply;
        workspace.session().request(QStringLiteral("definition"), {RArgument(token)}, {}, &workspace,
                                    [&](const Result<JSONValue> &answer) {
                                        // A failed request becomes a text and not null, so it
                                        // cannot pass for the reply that there is no file.
                                        reply = answer.has_value() ? *answer : JSONValue(QStringLiteral("error"));
                                    });
        EXPECT_TRUE(test::waitUntil([&] { return reply.has_value(); }));
        return reply.value_or(JSONValue());
    };
    const JSONValue scaled = definition(QStringLiteral("scaled"));
    EXPECT_EQ(scaled["file"].string().value_or(QString()), script);
    EXPECT_EQ(scaled["line"].number().value_or(0), 3);
    // noSuchThing is no object at all and gets the same null as the two functions that have no
    // file.
    for (const char *none : {"typed", "lm", "noSuchThing"})
        EXPECT_TRUE(definition(QString::fromLatin1(none)).isNull()) << none;

    HoverRequest request;
    request.token = QStringLiteral("scaled");
    workspace.hovers().jumpToDefinition(request);
    // The script has to be the selected tab and not merely open, so the selection is what is
    // waited for.
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<OpenItem> selected = workspace.documents().selected();
        return selected && selected->isScript() && selected->script()->path() == script;
    }));

    // With no file to open, the jump ends under base, as it does for a word that is not known.
    request.token = QStringLiteral("typed");
    workspace.hovers().jumpToDefinition(request);
    EXPECT_TRUE(test::waitUntil([&] { return helpURL(workspace) == "rhelp://r/library/base/help/typed"; }))
        << helpURL(workspace).toStdString();
}

// Builds cards from HoverInfo values and clicks their buttons, then looks for the effect in the
// workspace: a data tab, a console cell, a page of plots or a help address.
TEST(HoverWorkspace, CardButtonsActOnTheWorkspace)
{
    LiveWorkspace live;
    Workspace &workspace = *live.workspace;
    workspace.startR(false);
    ASSERT_TRUE(live.idle());
    // Both names hold a space, so the code behind the buttons runs only when it quotes them.
    // check.names = FALSE keeps data.frame() from changing the column's name to unit.price.
    ASSERT_TRUE(live.run(QStringLiteral("`my data` <- data.frame(`unit price` = c(2.5, 3, 4), check.names = FALSE)")).ok);

    // Makes a new card for each press and clicks the button with the given label. A label that no
    // button has leaves the count at 0, so the check catches a missing button as well as a card
    // that is not dismissed or is dismissed twice.
    auto press = [&](const HoverInfo &info, const QString &button, std::optional<QString> qualifier = std::nullopt) {
        int dismissed = 0;
        HoverCard card(workspace, info, qualifier, [&] { ++dismissed; });
        for (QPushButton *b : card.buttons()) {
            if (b->text() == button)
                b->click();
        }
        EXPECT_EQ(dismissed, 1) << button.toStdString();
    };
    const Answer object = hover(workspace, QStringLiteral("my data"));
    ASSERT_HAS_VALUE(object.info);
    press(*object.info, QStringLiteral("View"));
    ASSERT_TRUE(test::waitUntil([&] { return dataTabs(workspace).size() == 1; }));
    EXPECT_EQ(dataTabs(workspace).first(), QStringLiteral("`my data` | my data"));

    press(*object.info, QStringLiteral("Print"));
    // Printing runs the quoted name by itself, and the cell is found by that code.
    ASSERT_TRUE(test::waitUntil([&] { return live.cellOf(QStringLiteral("`my data`")) != nullptr; }));
    // The next lookup needs an idle R: while code runs, a token that is not cached gets an empty
    // answer.
    ASSERT_TRUE(live.idle());

    const Answer column = hover(workspace, QStringLiteral("unit price"), QStringLiteral("`my data`"));
    ASSERT_HAS_VALUE(column.info);
    press(*column.info, QStringLiteral("Summary"), QStringLiteral("`my data`"));
    ASSERT_TRUE(test::waitUntil([&] { return live.cellOf(QStringLiteral("summary(`my data`[[\"unit price\"]])")); }));
    ASSERT_TRUE(live.idle());
    // Counted right before the press, so the check asks for one more page whatever was drawn
    // earlier.
    const qsizetype pages = workspace.plots().pages().size();
    press(*column.info, QStringLiteral("Plot"), QStringLiteral("`my data`"));
    EXPECT_TRUE(test::waitUntil([&] { return workspace.plots().pages().size() == pages + 1; }, 60000));
    ASSERT_TRUE(live.idle());

    struct HelpCase {
        const char *name;
        std::optional<QString> package;
        std::optional<QString> subtitle;
        QString url;
    };
    // package is empty in all three cases, so the package has to be read from the subtitle, with
    // or without braces. With no subtitle either, the address falls back to base, although sd
    // belongs to stats.
    const QList<HelpCase> helpCases = {
        {"braced subtitle", {}, QStringLiteral("{stats}"), "rhelp://r/library/stats/help/sd"},
        {"plain subtitle", {}, QStringLiteral("stats"), "rhelp://r/library/stats/help/sd"},
        {"neither", {}, {}, "rhelp://r/library/base/help/sd"},
    };
    for (const HelpCase &c : helpCases) {
        SCOPED_TRACE(c.name);
        HoverInfo topic;
        topic.kind = HoverInfo::Kind::topic;
        topic.title = QStringLiteral("sd");
        topic.package = c.package;
        topic.subtitle = c.subtitle;
        press(topic, QStringLiteral("Open Help"));
        // Read with no wait, so the address has to be set by the time the click returns.
        EXPECT_EQ(helpURL(workspace), c.url);
    }
    HoverInfo package;
    package.kind = HoverInfo::Kind::package;
    package.title = QStringLiteral("stats");
    workspace.viewState().setShowInspector(false);
    workspace.viewState().setInspectorTab(InspectorTab::Plots);
    press(package, QStringLiteral("Documentation"));
    EXPECT_EQ(helpURL(workspace), QStringLiteral("rhelp://r/library/stats/html/00Index.html"));
    EXPECT_EQ(workspace.viewState().inspectorTab(), InspectorTab::Help);
    EXPECT_TRUE(workspace.viewState().showInspector());
}

// Needs R but no workspace, as HoverInfo makes its code from its own fields. The summary and plot
// code is only parsed; the expression of a column is also evaluated and compared with the real
// column.
TEST(HoverWorkspace, GeneratedCodeParsesAndNamesTheColumn)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    // Each parent used below is a copy of sales, so a comparison with sales fits every column.
    ASSERT_TRUE(r.run(QStringLiteral("sales <- data.frame(`unit price` = c(1.5, 2), region = c('n', 's'), check.names = FALSE)\n"
                                     "`my data` <- sales; lst <- list(df = sales); `my df` <- sales")).ok);
    // Labels each column numeric, even region, which holds text. The plot code made from it is
    // parsed and never run.
    auto column = [](const QString &name, const QString &parent) {
        HoverInfo info;
        info.kind = HoverInfo::Kind::column;
        info.title = name;
        info.subtitle = QStringLiteral("numeric");
        info.parentObject = parent;
        info.columnName = name;
        return info;
    };
    HoverInfo object;
    object.title = QStringLiteral("my data");
    // The parents are R source in three shapes: a plain name, a member of a list and a name in
    // backquotes.
    const QList<HoverInfo> infos = {object, column(QStringLiteral("unit price"), QStringLiteral("sales")),
                                    column(QStringLiteral("unit price"), QStringLiteral("lst$df")),
                                    column(QStringLiteral("region"), QStringLiteral("`my df`"))};
    for (const HoverInfo &info : infos) {
        SCOPED_TRACE(info.expression()->toStdString());
        for (const QString &code : {*info.summaryCode(), *info.plotCode()}) {
            // The code goes in as an R string literal, so its own quotes and backquotes reach the
            // parser unchanged. invisible() keeps the parsed result from being printed.
            const ExecResult parsed = r.run(QStringLiteral("invisible(parse(text = %1))").arg(RLiteral::string(code)));
            EXPECT_TRUE(parsed.ok) << code.toStdString();
        }
        if (info.kind == HoverInfo::Kind::column) {
            // stopifnot() turns a difference into an R error, and that is what makes ok false.
            const ExecResult same = r.run(QStringLiteral("stopifnot(identical(%1, sales[[%2]]))")
                                              .arg(*info.expression(), RLiteral::string(*info.columnName)));
            EXPECT_TRUE(same.ok) << info.expression()->toStdString();
        }
    }
}

// Saves a picture of each card in both appearances, from answers of the live R. The checks cover
// the answer and the width; how the card looks is left to whoever opens the pictures.
TEST(HoverWorkspace, CardScreens)
{
    LiveWorkspace live;
    Workspace &workspace = *live.workspace;
    workspace.startR(false);
    ASSERT_TRUE(live.idle());
    // Needs the tibble package in R's library; without it this line fails and no picture is made.
    ASSERT_TRUE(live.run(QStringLiteral("df <- mtcars; tb <- tibble::as_tibble(mtcars)")).ok);
    struct Shot {
        const char *name;
        QString token;
        std::optional<QString> qualifier;
    };
    // iris is not assigned above: it comes from R's own datasets, so a qualifier need not be an
    // object of the user's.
    const Shot shots[] = {
        {"hover-card-object", QStringLiteral("df"), {}},
        {"hover-card-tibble", QStringLiteral("tb"), {}},
        {"hover-card-column", QStringLiteral("mpg"), QStringLiteral("df")},
        {"hover-card-factor", QStringLiteral("Species"), QStringLiteral("iris")},
        {"hover-card-function", QStringLiteral("lm"), {}},
        {"hover-card-package", QStringLiteral("stats"), {}},
    };
    for (const Shot &shot : shots) {
        const Answer answer = hover(workspace, shot.token, shot.qualifier);
        ASSERT_HAS_VALUE(answer.info) << shot.name;
        // R is asked once for each shot, and a new card is built from that answer for each
        // appearance.
        test::inBothAppearances([&](const QString &suffix) {
            HoverCard card(workspace, *answer.info, shot.qualifier, {});
            // A printed preview widens the card to its longest line.
            const int width = HoverCard::widthFor(*answer.info, workspace.window());
            EXPECT_GE(width, HoverCard::cardWidth);
            // The height depends on the width, so the width has to be settled first.
            card.resize(width, card.heightForWidth(width));
            card.show();
            // Showing the card must not make it wider or narrower than it was asked to be.
            EXPECT_EQ(card.width(), width);
            test::saveScreen(card, QString::fromLatin1(shot.name) + suffix);
        });
    }
}
