// The kernel's hover request through RSession on the real R: every kind of
// card, the qualifiers, and that nothing runs, loads or is read that the
// pointer merely rests on.
#include "LiveRSession.h"

#include "ValueAssertions.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vesk;
using vesk::test::LiveRSession;

namespace {

// Without a qualifier the kernel gets an explicit NULL. With one, the token is looked up inside
// it: "mpg" in df is a column, "lm" in stats a function.
Result<JSONValue> hover(LiveRSession &r, const QString &token, const std::optional<QString> &qualifier = std::nullopt)
{
    return r.ask(QStringLiteral("hover"), {RArgument(token)},
                 {{QStringLiteral("qualifier"), qualifier ? RArgument(*qualifier) : RArgument::null()}});
}

// A field that is missing or not a string becomes a visible marker, so a failed comparison shows
// that the field was absent and not merely empty.
QString text(const JSONValue &reply, const char *key)
{
    return reply[key].string().value_or(QStringLiteral("<none>"));
}

} // namespace

TEST(HoverKernel, AnswersEveryKindOfCardWithoutRunningTheName)
{
    // The session gets a folder of its own, in which the last check looks for a file that one of
    // the qualifiers would create if it were run.
    QTemporaryDir dir;
    LiveRSession r(dir.path());
    ASSERT_TRUE(r.ready);
    // "trap" is an active binding: any read of it sets called to TRUE and then stops with an
    // error. A hover that evaluated the name would therefore leave a trace even if it swallowed
    // the error.
    ASSERT_TRUE(r.run(QStringLiteral("df <- mtcars; lst <- list(df = data.frame(x = 1:3, y = c('a', 'b', 'a')))\n"
                                     "f <- function(x, y = 2) x; `my data` <- data.frame(a = 1)\n"
                                     "called <- FALSE\n"
                                     "makeActiveBinding('trap', function() { called <<- TRUE; stop('read') }, globalenv())"))
                    .ok);

    // Kind and title are compared in each case that expects a card. The optional fields are
    // compared only when given.
    struct Case {
        const char *name;
        QString token;
        std::optional<QString> qualifier;
        QString kind; // "null" for a JSON null
        QString title;
        std::optional<QString> subtitle;
        std::optional<QString> helpTitle;
        std::optional<QString> package;
        std::optional<QString> signature;
    };
    // Some rows are meant to be read against each other. df is a global copy of mtcars and gives
    // an object card, while mtcars itself is found in its package and gives a topic card. The
    // call, the active binding and the missing column used in lookups all end in null, not in an
    // error. "bs" is answered from the help of splines, which must still be unloaded at the end.
    const QList<Case> cases = {
        {"object", "df", {}, "object", "df", "data.frame \u00b7 32 \u00d7 11", {}, {}, {}},
        {"numeric column", "mpg", "df", "column", "mpg", "numeric", {}, {}, {}},
        {"factor column", "Species", "iris", "column", "Species", "factor", {}, {}, {}},
        {"column of a chain", "x", "lst$df", "column", "x", "integer", {}, {}, {}},
        {"function on the search path", "lm", {}, "function", "lm", "{stats}", "Fitting Linear Models", "stats",
         "lm(formula, data, subset, weights, na.action, method = \"qr\", model = TRUE, x = FALSE, y = FALSE, "
         "qr = TRUE, singular.ok = TRUE, contrasts = NULL, offset, ...)"},
        {"function of a package", "lm", "stats", "function", "lm", "{stats}", "Fitting Linear Models", "stats", {}},
        {"the package's own filter", "filter", "stats", "function", "filter", "{stats}", "Linear Filtering on a Time Series",
         "stats", {}},
        {"package", "stats", {}, "package", "stats", {}, {}, {}, {}},
        {"global function", "f", {}, "function", "f", {}, {}, {}, "f(x, y = 2)"},
        {"data set outside the global environment", "mtcars", {}, "topic", "mtcars", "{datasets}",
         "Motor Trend Car Road Tests", "datasets", {}},
        {"syntax topic", "Syntax", {}, "topic", "Syntax", "{base}", "Operator Syntax and Precedence", "base", {}},
        {"a name that needs backquotes", "my data", {}, "object", "my data", "data.frame \u00b7 1 \u00d7 1", {}, {}, {}},
        {"unknown", "noSuchThingAnywhere", {}, "null", {}, {}, {}, {}, {}},
        {"active binding", "trap", {}, "object", "trap", "active binding", {}, {}, {}},
        {"a qualifier that is a call", "x", "system(\"touch ran\")", "null", {}, {}, {}, {}, {}},
        {"a qualifier through an active binding", "x", "trap$a", "null", {}, {}, {}, {}, {}},
        {"a column that is not there", "nope", "df", "null", {}, {}, {}, {}, {}},
        {"a package not loaded", "bs", "splines", "topic", "bs", "{splines}", "B-Spline Basis for Polynomial Splines",
         "splines", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<JSONValue> reply = hover(r, c.token, c.qualifier);
        ASSERT_HAS_VALUE(reply);
        // A null reply has no fields to compare, so the round ends here.
        if (c.kind == QLatin1String("null")) {
            EXPECT_TRUE(reply->isNull());
            continue;
        }
        EXPECT_EQ(text(*reply, "kind"), c.kind);
        EXPECT_EQ(text(*reply, "title"), c.title);
        if (c.subtitle) {
            EXPECT_EQ(text(*reply, "subtitle"), *c.subtitle);
        }
        // Among the cases, a function without an expected help title is the one defined in the
        // global environment. For it the field must be absent, since a title could only come from
        // some unrelated page.
        if (c.helpTitle) {
            EXPECT_EQ(text(*reply, "helpTitle"), *c.helpTitle);
        } else if (c.kind == QLatin1String("function")) {
            EXPECT_FALSE((*reply)["helpTitle"].string()) << "a global function has no help page";
        }
        if (c.package) {
            EXPECT_EQ(text(*reply, "package"), *c.package);
        }
        if (c.signature) {
            EXPECT_EQ(text(*reply, "signature"), *c.signature);
        }
    }

    // The object's preview is the printed head, its header first.
    const Result<JSONValue> object = hover(r, QStringLiteral("df"));
    ASSERT_HAS_VALUE(object);
    const QString preview = text(*object, "preview");
    // Trimmed because the printed header starts with blanks, which stand above the column of row
    // names.
    EXPECT_TRUE(preview.trimmed().startsWith(QLatin1String("mpg cyl disp"))) << preview.toStdString();
    EXPECT_TRUE(preview.contains(QLatin1String("Mazda RX4")));
    // Printing all 32 rows would take at least 33 lines with the header, so the bound shows that
    // only the head was printed.
    EXPECT_LE(preview.split(QLatin1Char('\n')).size(), 12);
    EXPECT_FALSE(text(*object, "summary").isEmpty());

    // The function's description is its page's first paragraph.
    const Result<JSONValue> lm = hover(r, QStringLiteral("lm"));
    ASSERT_HAS_VALUE(lm);
    EXPECT_TRUE(text(*lm, "description").startsWith(QLatin1String("lm is used to fit linear models")))
        << text(*lm, "description").toStdString();
    EXPECT_LE(text(*lm, "description").size(), 601);

    // A package card carries R's own version and title of the package.
    const Result<JSONValue> stats = hover(r, QStringLiteral("stats"));
    ASSERT_HAS_VALUE(stats);
    // The angle brackets make the match cover the whole version. If the card said 4.3 and R said
    // 4.3.1, "<4.3>" would not be found in "<4.3.1>", whereas a bare search would succeed.
    const ExecResult version = r.run(QStringLiteral("cat('\\n<', as.character(packageVersion('stats')), '>\\n', sep = '')"));
    ASSERT_TRUE(version.ok);
    EXPECT_TRUE(r.outputText().contains(QLatin1Char('<') + text(*stats, "subtitle") + QLatin1Char('>')));
    EXPECT_EQ(text(*stats, "description"), QStringLiteral("The R Stats Package"));

    // The column profiles match R's own counts.
    const Result<JSONValue> mpg = hover(r, QStringLiteral("mpg"), QStringLiteral("df"));
    ASSERT_HAS_VALUE(mpg);
    const JSONValue &profile = (*mpg)["profile"];
    EXPECT_EQ(profile["n"].number(), std::optional<double>(32));
    EXPECT_EQ(profile["missing"].number(), std::optional<double>(0));
    ASSERT_HAS_VALUE(profile["mean"].number());
    // The 32 values add up to 642.9, and 642.9 / 32 is 20.090625. The tolerance allows for
    // rounding in the sum and on the way through JSON.
    EXPECT_NEAR(*profile["mean"].number(), 20.090625, 1e-9);
    ASSERT_TRUE(profile["histogram"].array());
    EXPECT_FALSE(profile["histogram"].array()->isEmpty());

    const Result<JSONValue> species = hover(r, QStringLiteral("Species"), QStringLiteral("iris"));
    ASSERT_HAS_VALUE(species);
    const JSONValue::Array *top = (*species)["profile"]["top"].array();
    // array() gives null for a value that is not an array, so this comes before the size is read.
    ASSERT_TRUE(top);
    ASSERT_EQ(top->size(), 3);
    // The 150 rows of iris are split evenly over three species, 50 each, so the count does not
    // depend on which level comes first. A factor has no mean, hence the absent field below.
    EXPECT_EQ(top->at(0)["count"].number(), std::optional<double>(50));
    EXPECT_FALSE((*species)["profile"]["mean"].number());

    // Nothing was read, run or loaded.
    EXPECT_TRUE(r.run(QStringLiteral("stopifnot(!called, !isNamespaceLoaded('splines'))")).ok);
    // The qualifier system("touch ran") would have left this file behind.
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("ran"))));
}

TEST(HoverKernel, ProfilesALongColumnOnASampleWithItsWholeLength)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    // Two missing values followed by 1,999,998 distinct numbers, 2,000,000 rows in all.
    ASSERT_TRUE(r.run(QStringLiteral("big <- data.frame(v = c(NA, NA, seq_len(2e6 - 2)))")).ok);
    const Result<JSONValue> reply = hover(r, QStringLiteral("v"), QStringLiteral("big"));
    ASSERT_HAS_VALUE(reply);
    // The length and the number of missing values are those of the whole column. Two missing
    // values in two million rows would usually not turn up in a sample at all.
    EXPECT_EQ((*reply)["profile"]["n"].number(), std::optional<double>(2e6));
    EXPECT_EQ((*reply)["profile"]["missing"].number(), std::optional<double>(2));
    // Counting the full column would give 1,999,998 distinct values. A result of at most 100,000
    // shows that this figure comes from a sample.
    EXPECT_LE((*reply)["profile"]["unique"].number().value_or(0), 1e5);
}

namespace {

// A field that is not an array gives a list with one marker in it. It therefore never equals the
// empty list that several checks expect, and a missing field cannot pass for "no names".
QStringList names(const JSONValue &reply, const char *key)
{
    QStringList out;
    if (const JSONValue::Array *list = reply[key].array())
        for (const JSONValue &item : *list)
            out.append(item.string().value_or(QStringLiteral("<not text>")));
    else
        out.append(QStringLiteral("<not an array>"));
    return out;
}

} // namespace

TEST(HoverKernel, ObjectsCarryTheirLineageAndTheCodeThatMadeThem)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    // Both assignments go in one run, yet each object's card must show only its own expression as
    // its code.
    ASSERT_TRUE(r.run(QStringLiteral("df <- data.frame(a = 1:3)\nm <- lm(a ~ 1, df)")).ok);

    const Result<JSONValue> df = hover(r, QStringLiteral("df"));
    ASSERT_HAS_VALUE(df);
    // m counts as a user of df because the call that made it reads df. The same link is seen from
    // the other side in m's "from" below.
    EXPECT_EQ(names(*df, "usedBy"), QStringList{QStringLiteral("m")});
    EXPECT_EQ(names(*df, "from"), QStringList());
    EXPECT_EQ(text(*df, "code"), QStringLiteral("df <- data.frame(a = 1:3)"));

    const Result<JSONValue> m = hover(r, QStringLiteral("m"));
    ASSERT_HAS_VALUE(m);
    // A vector of one name could also reach JSON as a bare string, which a reader of lists would
    // miss.
    ASSERT_TRUE((*m)["from"].array()) << "one name stays an array";
    EXPECT_EQ(names(*m, "from"), QStringList{QStringLiteral("df")});
    EXPECT_EQ(names(*m, "usedBy"), QStringList());
    EXPECT_EQ(text(*m, "code"), QStringLiteral("m <- lm(a ~ 1, df)"));

    // A long definition is cut at 40 lines; users come in listing order.
    QString body = QStringLiteral("f <- function() {\n");
    // The function has 60 lines: the header, 58 assignments and the closing brace. Line n holds
    // x(n-2), so after a cut at 40 lines the last one left is x38.
    for (int i = 0; i < 58; ++i)
        body += QStringLiteral("  x%1 <- %1\n").arg(i);
    // z is made before b, but the list expected below is b, m, z, so it does not follow the order
    // of creation.
    body += QStringLiteral("}\nz <- df; b <- df");
    ASSERT_TRUE(r.run(body).ok);
    const Result<JSONValue> f = hover(r, QStringLiteral("f"));
    ASSERT_HAS_VALUE(f);
    const QStringList lines = text(*f, "code").split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 40);
    EXPECT_EQ(lines.first(), QStringLiteral("f <- function() {"));
    EXPECT_EQ(lines.last(), QStringLiteral("  x38 <- 38"));
    const Result<JSONValue> used = hover(r, QStringLiteral("df"));
    ASSERT_HAS_VALUE(used);
    EXPECT_EQ(names(*used, "usedBy"), (QStringList{QStringLiteral("b"), QStringLiteral("m"), QStringLiteral("z")}));

    // A name that leaves takes its code and its place in others' lists.
    ASSERT_TRUE(r.run(QStringLiteral("rm(m, z, b)\nm <- 1")).ok);
    const Result<JSONValue> after = hover(r, QStringLiteral("df"));
    ASSERT_HAS_VALUE(after);
    EXPECT_EQ(names(*after, "usedBy"), QStringList());
    const Result<JSONValue> fresh = hover(r, QStringLiteral("m"));
    ASSERT_HAS_VALUE(fresh);
    EXPECT_EQ(names(*fresh, "from"), QStringList());
    EXPECT_EQ(text(*fresh, "code"), QStringLiteral("m <- 1"));
}

// The console prints a tibble in colour (R runs with a colour count for
// it); a card shows the same print as text, and the user's settings stay.
TEST(HoverKernel, ATibblesCardShowsItsPrintWithoutColourCodes)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    // The warning goes through cli, so that both printed output and a condition's message are
    // checked for colour codes.
    const ExecResult printed = r.run(QStringLiteral("tb <- tibble::tibble(n = 1:3, s = c('a', 'b', 'c')); print(tb)\n"
                                                    "cli::cli_warn('a {.val warning}')"));
    ASSERT_TRUE(printed.ok);
    // The console's raw text keeps the escape sequences, whereas the run's result below has the
    // same print without them.
    EXPECT_TRUE(r.outputText().contains(QStringLiteral("\x1b["))) << "the console's print is coloured";
    // What the run's result tells the agents is plain text.
    EXPECT_TRUE(printed.output.contains(QStringLiteral("# A tibble: 3 \u00d7 2"))) << printed.output.toStdString();
    EXPECT_FALSE(printed.output.contains(QChar(0x1b)));
    EXPECT_EQ(printed.warnings, QStringList{QStringLiteral("a \"warning\"")});

    const Result<JSONValue> card = hover(r, QStringLiteral("tb"));
    ASSERT_HAS_VALUE(card);
    const QString preview = text(*card, "preview");
    EXPECT_TRUE(preview.startsWith(QStringLiteral("# A tibble: 3 \u00d7 2"))) << preview.toStdString();
    EXPECT_TRUE(preview.contains(QStringLiteral("<int>"))) << preview.toStdString();
    // Looks for the rest of a colour sequence as well: with only the escape character removed,
    // "[38;5" would be left on the card as visible text.
    EXPECT_FALSE(preview.contains(QChar(0x1b)) || preview.contains(QStringLiteral("[38;5"))) << preview.toStdString();

    // Start-up code that sets colour keeps its setting; colour the user did
    // not set is not left behind.
    ASSERT_HAS_VALUE(r.ask(QStringLiteral("configure"), {RArgument(QString()), RArgument(qint64(7))},
                      {{QStringLiteral("startup"), RArgument(QStringLiteral("options(crayon.enabled = TRUE)"))}})
                    );
    // The first TRUE says that the option set by the start-up code survived, the second that the
    // colour count of cli is unset, so none was left behind by a print or a card.
    const ExecResult options =
        r.run(QStringLiteral("cat(isTRUE(getOption('crayon.enabled')), is.null(getOption('cli.num_colors')))"));
    EXPECT_TRUE(options.output.endsWith(QStringLiteral("TRUE TRUE"))) << options.output.toStdString();
}
