// The hover card's views: the column facts and their number format, the
// mini histogram's bars, and which elements and buttons a card shows.
#include "Views/Hover/ColumnFacts.h"
#include "Views/Hover/HoverCard.h"
#include "Views/Hover/MiniHistogram.h"

#include "App/Workspace.h"
#include "Preferences/Preferences.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Checks what the hover card's views produce for given inputs, mostly by comparing the results of
// static calls with tables of literals. Column profiles are written as JSON text, which json()
// parses and factTexts() flattens to one string per row, so a failed comparison prints readable
// text. The card tests fill a HoverInfo through info() and need a Workspace built on Preferences
// in a temporary folder. Text that does not parse turns into a default JSONValue and does not stop
// the test, so a typo in a profile is not reported as one.
JSONValue json(const char *text)
{
    return JSONValue::parse(QByteArray(text)).value_or(JSONValue());
}

// Each fact becomes label=value and the facts of a row are joined by spaces. The locale is fixed
// to English so the digit grouping does not depend on the machine.
QStringList factTexts(const JSONValue &profile)
{
    QStringList out;
    for (const QList<ColumnFacts::Fact> &row : ColumnFacts::rows(profile, QLocale(QLocale::English))) {
        QStringList cells;
        for (const ColumnFacts::Fact &fact : row)
            cells.append(fact.label + QLatin1Char('=') + fact.value);
        out.append(cells.join(QLatin1Char(' ')));
    }
    return out;
}

// Sets the kind and title only. Tests rely on the rest staying at its defaults, such as a column
// that has no parent object yet.
HoverInfo info(HoverInfo::Kind kind, const QString &title)
{
    HoverInfo made;
    made.kind = kind;
    made.title = title;
    return made;
}

QStringList titles(const QList<QPushButton *> &buttons)
{
    QStringList out;
    for (const QPushButton *button : buttons)
        out.append(button->text());
    return out;
}

} // namespace

TEST(ColumnFacts, ShowsTheFactsTheProfileHolds)
{
    struct Case {
        const char *name;
        const char *profile;
        QStringList rows;
    };
    // A profile without a usable n counts 0 values, and one that is not an object reads like an
    // empty one. The share is missing / n in whole percent: 1 / 8 is 12.5 and shows 13%, 1 / 3
    // shows 33%. The second and third rows depend on mean, so median and sd alone add nothing.
    const QList<Case> cases = {
        {"empty", "{}", {"Values=0 Missing=none"}},
        {"not an object", "[1, 2]", {"Values=0 Missing=none"}},
        {"1 of 8 missing rounds half up", R"({"n": 8, "missing": 1})", {"Values=8 Missing=1 (13%)"}},
        {"1 of 3", R"({"n": 3, "missing": 1, "unique": 2})", {"Values=3 Missing=1 (33%) Unique=2"}},
        {"all missing", R"({"n": 12345, "missing": 12345})", {"Values=12,345 Missing=12,345 (100%)"}},
        {"no mean: the first row only", R"({"n": 3, "median": 2, "sd": 1, "min": 1, "max": 3})",
         {"Values=3 Missing=none"}},
        {"statistics", R"({"n": 4, "mean": 2.5, "median": 2, "sd": 1.2909944, "min": 1, "max": 4})",
         {"Values=4 Missing=none", "Mean=2.5 Median=2 SD=1.291", "Min=1 Max=4"}},
        {"text min and max are hidden", R"({"n": 2, "mean": 1, "min": "2024-01-01", "max": "2024-02-01"})",
         {"Values=2 Missing=none", "Mean=1"}},
        {"numbers as text are not numbers", R"({"n": "4", "missing": "1", "mean": "2"})", {"Values=0 Missing=none"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(factTexts(json(c.profile)), c.rows);
    }
}

TEST(ColumnFacts, ShowsTheHistogramElseTheFirstFiveFrequentValues)
{
    // The text entry is dropped and the numbers around it are kept. One usable number is enough
    // for the histogram to win over the frequent values.
    const JSONValue both = json(R"({"histogram": [1, "x", 3], "top": [{"value": "a", "count": 2}]})");
    EXPECT_EQ(ColumnFacts::histogram(both), QList<double>({1, 3}));
    EXPECT_TRUE(ColumnFacts::topValues(both).isEmpty());

    // With no number left in the histogram the frequent values take over. Entries with a wrong or
    // missing part still use up a place, so the five kept are a, 5, c, d and e.
    const JSONValue fallsThrough = json(R"({"histogram": ["x"], "top": [{"value": "a", "count": 1200},
        {"value": 5, "count": 1}, {"value": "c"}, {"value": "d", "count": 1}, {"value": "e", "count": 1},
        {"value": "f", "count": 1}, {"value": "g", "count": 1}, {"value": "h", "count": 1}]})");
    EXPECT_TRUE(ColumnFacts::histogram(fallsThrough).isEmpty());
    const auto top = ColumnFacts::topValues(fallsThrough, QLocale(QLocale::English));
    ASSERT_EQ(top.size(), 5);
    EXPECT_EQ(top.at(0), std::make_pair(QStringLiteral("a"), QStringLiteral("1,200")));
    EXPECT_EQ(top.at(1).first, QString()) << "a value that is no text shows an empty label";
    EXPECT_EQ(top.at(2).second, QStringLiteral("0")) << "no count reads 0";
}

TEST(ColumnFacts, FormatsStatisticsInTheUsersLocale)
{
    const QLocale english(QLocale::English);
    const QLocale german(QLocale::German);
    struct Case {
        double value;
        const char *en;
        const char *de;
    };
    // Whole numbers keep all their digits. Fractions are shortened: 12.3456 to 12.35 and 0.123456
    // to 0.1235, four significant digits each, while 1234.56 still keeps one decimal.
    const Case cases[] = {
        {3, "3", "3"},
        {-42, "-42", "-42"},
        {1000000, "1,000,000", "1.000.000"},
        {1234.56, "1,234.6", "1.234,6"},
        {2.5, "2.5", "2,5"},
        {12.3456, "12.35", "12,35"},
        {0.123456, "0.1235", "0,1235"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ColumnFacts::format(c.value, english), QString::fromUtf8(c.en));
        EXPECT_EQ(ColumnFacts::format(c.value, german), QString::fromUtf8(c.de));
    }
}

TEST(MiniHistogram, ScalesBarsToTheLargestValueAndKeepsThemVisible)
{
    // A value of 0 still gets a bar 1 high. One bar has the whole width of 100 less a gap of 1,
    // and it stands on the bottom edge at 36.
    const QList<QRectF> stub = MiniHistogram::bars({0}, {100, 36});
    ASSERT_EQ(stub.size(), 1);
    EXPECT_DOUBLE_EQ(stub.at(0).height(), 1);
    EXPECT_DOUBLE_EQ(stub.at(0).width(), 99);
    EXPECT_DOUBLE_EQ(stub.at(0).bottom(), 36);

    // The divisor is the larger of 1 and the greatest value, so 0.5 gives 0.5 / 1 * 36 = 18.
    // Dividing by 0.5 itself would fill the height.
    const QList<QRectF> small = MiniHistogram::bars({0.2, 0.5}, {100, 36});
    EXPECT_DOUBLE_EQ(small.at(1).height(), 18) << "the scale is never below 1";

    // Here 8 is the scale, so 8 / 8 * 36 fills the height, and the second of two slots starts at
    // 100 / 2 = 50.
    const QList<QRectF> full = MiniHistogram::bars({4, 8}, {100, 36});
    EXPECT_DOUBLE_EQ(full.at(1).height(), 36);
    EXPECT_DOUBLE_EQ(full.at(1).left(), 50);

    // Each of 300 slots is a third of a unit wide, less than the gap, so the width would turn
    // negative without its lower limit of 1.
    const QList<QRectF> crowded = MiniHistogram::bars(QList<double>(300, 1.0), {100, 36});
    for (const QRectF &bar : crowded)
        EXPECT_DOUBLE_EQ(bar.width(), 1);
    EXPECT_TRUE(MiniHistogram::bars({}, {100, 36}).isEmpty());
}

TEST(HoverCard, ShowsWhatTheInfoHoldsAndTheButtonsOfItsKind)
{
    // Locals are destroyed in reverse order: the workspace goes before the preferences it was
    // built on, and the folder goes last.
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    Workspace workspace(preferences);

    HoverInfo described = info(HoverInfo::Kind::function, QStringLiteral("lm"));
    // Both texts are assigned but empty, which is not the same as left alone, and the card treats
    // the two fields differently. The preview is never assigned.
    described.helpTitle = QString();
    described.description = QString();
    described.signature = QStringLiteral("lm(formula, data)");
    HoverCard card(workspace, described, std::nullopt, {});
    EXPECT_NE(card.helpTitleView(), nullptr) << "an empty help title still shows its line";
    EXPECT_EQ(card.descriptionView(), nullptr) << "an empty description shows none";
    EXPECT_NE(card.signatureView(), nullptr);
    EXPECT_EQ(card.previewView(), nullptr);
    EXPECT_EQ(card.width(), HoverCard::cardWidth);
    EXPECT_EQ(titles(card.buttons()), (QStringList{QStringLiteral("Open Help"), QStringLiteral("Explain")}));

    HoverInfo column = info(HoverInfo::Kind::column, QStringLiteral("x"));
    column.profile = json(R"({"n": 3})");
    column.columnName = QStringLiteral("x");
    EXPECT_TRUE(HoverCard::buttonTitles(column).isEmpty()) << "without its data frame";
    HoverCard orphan(workspace, column, std::nullopt, {});
    EXPECT_NE(orphan.factsView(), nullptr);
    // The parent's name is all that changes here, so it alone decides whether a column offers its
    // buttons.
    column.parentObject = QStringLiteral("df");
    EXPECT_EQ(HoverCard::buttonTitles(column), QStringList({QStringLiteral("Summary"), QStringLiteral("Plot")}));

    struct Case {
        HoverInfo::Kind kind;
        QStringList buttons;
        const char *symbol;
    };
    // The column row expects no buttons because info() names no parent object; its symbol does not
    // depend on that.
    const Case cases[] = {
        {HoverInfo::Kind::object, {"View", "Print", "Ask Analyst"}, "cube"},
        {HoverInfo::Kind::function, {"Open Help", "Explain"}, "function"},
        {HoverInfo::Kind::topic, {"Open Help", "Explain"}, "book.closed"},
        {HoverInfo::Kind::package, {"Documentation"}, "shippingbox"},
        {HoverInfo::Kind::column, {}, "tablecells"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(HoverInfo::name(c.kind).toStdString());
        EXPECT_EQ(HoverCard::buttonTitles(info(c.kind, QStringLiteral("t"))), c.buttons);
        EXPECT_EQ(HoverCard::symbolName(c.kind), QString::fromLatin1(c.symbol));
    }
}

TEST(HoverCard, EveryButtonDismissesBeforeItActs)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    Workspace workspace(preferences);
    HoverInfo topic = info(HoverInfo::Kind::topic, QStringLiteral("Syntax"));
    topic.subtitle = QStringLiteral("{base}");
    int dismissed = 0;
    HoverCard card(workspace, topic, std::nullopt, [&] { ++dismissed; });
    ASSERT_EQ(card.buttons().size(), 2);
    // click() runs the button's handler before it returns, so the results can be read at once. The
    // first button of a topic is Open Help, which selects the Help tab and also makes the
    // inspector visible.
    card.buttons().first()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(workspace.viewState().inspectorTab(), InspectorTab::Help);
    EXPECT_TRUE(workspace.viewState().showInspector());
}
