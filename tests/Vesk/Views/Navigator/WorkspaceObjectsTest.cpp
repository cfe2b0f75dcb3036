// The pure parts of the Workspace and Debugger tabs: type abbreviations,
// object detail lines, the object map's graph and its flow of rows, and the
// object list's model following a listing's changes row by row.
#include "R/REnvChange.h"
#include "Views/FlowRows.h"
#include "Views/Navigator/ColumnType.h"
#include "Views/Navigator/DebugVariableRow.h"
#include "Views/Navigator/EnvironmentRow.h"
#include "Views/Navigator/WorkspaceMap.h"
#include "Views/Navigator/WorkspaceObjectModel.h"

#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

using Kind = REnvObject::Kind;

// An empty input list is never stored: from keeps the value a fresh REnvObject has, so objects
// built without inputs differ from ones that were given some.
REnvObject object(const QString &name, Kind kind = Kind::Value, QStringList from = {})
{
    REnvObject out;
    out.name = name;
    out.kind = kind;
    if (!from.isEmpty())
        out.from = from;
    return out;
}

QStringList names(const QList<REnvObject> &objects)
{
    QStringList out;
    for (const REnvObject &o : objects)
        out.append(o.name);
    return out;
}

// Keeps both the order of the layers and the order inside each one, so comparing the result checks
// placement as well as membership.
QList<QStringList> names(const QList<QList<REnvObject>> &layers)
{
    QList<QStringList> out;
    for (const QList<REnvObject> &layer : layers)
        out.append(names(layer));
    return out;
}

} // namespace

TEST(ColumnType, ShortForms)
{
    // Names outside the known set are cut to five characters and shorter ones stay whole. The
    // lookup is case-sensitive: "numeric" gives "num" but "Numeric" is cut to "Numer". The last
    // entry counts characters as a reader sees them: s with its combining accent is one, so the
    // cut keeps six code units and drops only the x.
    const std::pair<const char *, const char *> cases[] = {
        {"numeric", "num"}, {"integer", "int"},   {"character", "chr"}, {"factor", "fct"},    {"logical", "lgl"},
        {"Date", "date"},   {"date", "date"},     {"POSIXct", "dttm"},  {"POSIXlt", "dttm"},  {"list", "list"},
        {"promise", "lazy"}, {"data.frame", "data."}, {"Numeric", "Numer"}, {"ts", "ts"},     {"", ""},
        {"tbl_df", "tbl_d"}, {"caf\u00E9s\u0301x", "caf\u00E9s\u0301"},
    };
    for (const auto &[name, form] : cases)
        EXPECT_EQ(ColumnType::shortForm(QString::fromUtf8(name)), QString::fromUtf8(form)) << name;
}

TEST(EnvironmentRow, DetailByKind)
{
    REnvObject frame = object(QStringLiteral("iris"), Kind::Data);
    frame.classes = {QStringLiteral("data.frame")};
    frame.dim = QList<double>{150, 5};
    REnvObject classedData = frame;
    // A single extent is not shown as dimensions; the text is the class alone.
    classedData.dim = QList<double>{150};
    REnvObject typedMatrix = object(QStringLiteral("m"), Kind::Data);
    // With no class set, the type takes its place before the dimensions.
    typedMatrix.type = QStringLiteral("double");
    typedMatrix.dim = QList<double>{2, 3};
    REnvObject bareMatrix = object(QStringLiteral("m"), Kind::Data);
    bareMatrix.dim = QList<double>{2, 3};
    REnvObject function = object(QStringLiteral("f"), Kind::Function);
    REnvObject summarised = function;
    summarised.summary = QStringLiteral("function (x, y)");
    // The plain "list" class counts as no class of its own: the text is the summary if there is
    // one, otherwise "list".
    REnvObject list = object(QStringLiteral("l"), Kind::List);
    list.classes = {QStringLiteral("list")};
    list.type = QStringLiteral("list");
    REnvObject summarisedList = list;
    summarisedList.summary = QStringLiteral("List of 2");
    // Classed lists read as the console's chips name them.
    REnvObject plot = summarisedList;
    plot.classes = {QStringLiteral("gg"), QStringLiteral("ggplot")};
    plot.summary = QStringLiteral("List of 9");
    REnvObject fit = plot;
    fit.classes = {QStringLiteral("lm")};
    fit.summary = QStringLiteral("List of 12");
    // Still carries the "list" class and type, which shows that for a Value the summary wins over
    // both.
    REnvObject value = list;
    value.kind = Kind::Value;
    value.summary = QStringLiteral("1 2 3");
    REnvObject typed = object(QStringLiteral("e"), Kind::Other);
    typed.type = QStringLiteral("externalptr");
    // Put back after: the tests that run later read the default.
    const QLocale before;
    // The expected texts contain formatted numbers, so a fixed locale keeps them independent of
    // the settings of the machine running the test.
    QLocale::setDefault(QLocale(QLocale::C));
    const std::pair<REnvObject, QString> cases[] = {
        {frame, QStringLiteral("data.frame \u00B7 150 \u00D7 5")},
        {classedData, QStringLiteral("data.frame")},
        {typedMatrix, QStringLiteral("double \u00B7 2 \u00D7 3")},
        {bareMatrix, QStringLiteral(" \u00B7 2 \u00D7 3")},
        {function, QStringLiteral("function")},
        {summarised, QStringLiteral("function (x, y)")},
        {list, QStringLiteral("list")},
        {summarisedList, QStringLiteral("List of 2")},
        {plot, QStringLiteral("gg")},
        {fit, QStringLiteral("lm")},
        {value, QStringLiteral("1 2 3")},
        {typed, QStringLiteral("externalptr")},
        {object(QStringLiteral("o"), Kind::Other), QString()},
    };
    // EXPECT rather than ASSERT: a failed case does not leave the function, so the locale is
    // always restored below.
    for (const auto &[o, detail] : cases)
        EXPECT_EQ(EnvironmentRow::detail(o), detail) << detail.toStdString();
    QLocale::setDefault(before);
}

TEST(DebugVariableRow, BadgeFromFirstClassElseType)
{
    REnvObject tibble = object(QStringLiteral("t"), Kind::Data);
    // Only the first class counts, shortened as ColumnType does it: "tbl_df" becomes "tbl_d", and
    // "data.frame" at the end has no say.
    tibble.classes = {QStringLiteral("tbl_df"), QStringLiteral("tbl"), QStringLiteral("data.frame")};
    REnvObject typed = object(QStringLiteral("p"));
    typed.type = QStringLiteral("promise");
    EXPECT_EQ(DebugVariableRow::badgeText(tibble), QStringLiteral("tbl_d"));
    EXPECT_EQ(DebugVariableRow::badgeText(typed), QStringLiteral("lazy"));
    EXPECT_EQ(DebugVariableRow::badgeText(object(QStringLiteral("x"))), QString());
}

TEST(WorkspaceMapGraph, LayersAndPartition)
{
    struct Case {
        const char *name;
        QList<REnvObject> objects;
        QString filter;
        // Outer order is the level, inner order the listing order. Objects without any link are
        // left out and expected in unconnected instead.
        QList<QStringList> layers;
        QStringList unconnected;
    };
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c"), d = QStringLiteral("d");
    // A link counts only if both ends are shown: b's input "gone" is not listed, and the filter
    // "B" hides a, so in both cases b ends up unconnected. An object sits one level below its
    // deepest input: d, made from a (0) and c (2), goes to 3, not 1. Cycles must still give finite
    // layers, and a self-reference counts as connected. The filter ignores case but is not
    // trimmed: one blank matches "my data" and not "mine".
    const Case cases[] = {
        {"empty", {}, {}, {}, {}},
        {"all unconnected", {object(a), object(b, Kind::Value, {QStringLiteral("gone")})}, {}, {}, {a, b}},
        {"b from a", {object(a), object(b, Kind::Value, {a})}, {}, {{a}, {b}}, {}},
        {"a hidden by the filter", {object(a), object(b, Kind::Value, {a})}, QStringLiteral("B"), {}, {b}},
        {"the longest chain",
         {object(a), object(b, Kind::Value, {a}), object(c, Kind::Value, {b}), object(d, Kind::Value, {a, c})},
         {}, {{a}, {b}, {c}, {d}}, {}},
        {"a repeated input", {object(a), object(b, Kind::Value, {a, a})}, {}, {{a}, {b}}, {}},
        {"listing order in a band",
         {object(QStringLiteral("x")), object(QStringLiteral("z"), Kind::Value, {QStringLiteral("x")}),
          object(a, Kind::Value, {QStringLiteral("x")})},
         {}, {{QStringLiteral("x")}, {QStringLiteral("z"), a}}, {}},
        {"a two-object cycle", {object(a, Kind::Value, {b}), object(b, Kind::Value, {a})}, {}, {{b}, {a}}, {}},
        {"a self-reference", {object(a, Kind::Value, {a}), object(c)}, {}, {{a}}, {c}},
        {"a filter of one blank",
         {object(QStringLiteral("my data")), object(QStringLiteral("mine"))}, QStringLiteral(" "), {},
         {QStringLiteral("my data")}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Filtering comes first and the graph sees only what is left, which is why a hidden input
        // can no longer connect anything.
        const WorkspaceMap::Graph graph(WorkspaceMapGraph::visibleObjects(test.objects, test.filter));
        EXPECT_EQ(names(graph.layers), test.layers);
        EXPECT_EQ(names(graph.unconnected), test.unconnected);
        // The connected objects must be exactly those in the layers, each once.
        QStringList connected;
        for (const QStringList &layer : test.layers)
            connected += layer;
        // Connected keeps the listing order, whatever the levels.
        QStringList shown = names(graph.connected);
        // Sorting both sides compares membership only; sorting keeps duplicates, so an object
        // listed twice would still fail.
        std::sort(shown.begin(), shown.end());
        std::sort(connected.begin(), connected.end());
        EXPECT_EQ(shown, connected);
    }
}

TEST(FlowRows, FillsRowsLikeWords)
{
    using Rows = QList<QList<int>>;
    // Reduces each row to the indices of its items in the input list, which is all most cases
    // compare.
    const auto rows = [](const QList<QSize> &sizes, int width, int spacing) {
        Rows out;
        for (const FlowRows::Row &row : FlowRows::arrange(sizes, width, spacing))
            out.append(row.indices);
        return out;
    };
    EXPECT_EQ(rows({}, 100, 8), Rows());
    // 46 + 8 + 46 is exactly 100, and an exact fit stays on one row. The extra parentheses keep
    // the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(rows({{46, 10}, {46, 10}}, 100, 8), (Rows{{0, 1}}));
    // 47 + 8 + 47 is 102, two too many, so the second item wraps.
    EXPECT_EQ(rows({{47, 10}, {47, 20}}, 100, 8), (Rows{{0}, {1}}));
    // Row heights 10 and 20 plus one gap of 8 between them; no gap is added after the last row.
    EXPECT_EQ(FlowRows::height(FlowRows::arrange({{47, 10}, {47, 20}}, 100, 8), 8), 38);
    // An item wider than the available width is not dropped or split: it gets a row to itself.
    EXPECT_EQ(rows({{10, 10}, {150, 10}, {10, 10}}, 100, 8), (Rows{{0}, {1}, {2}}));
    // A negative width means no limit. The invalid size is skipped without renumbering, so the
    // third item keeps index 2.
    EXPECT_EQ(rows({{10, 10}, QSize(), {10, 20}}, -1, 5), (Rows{{0, 2}}));
    const QList<FlowRows::Row> one = FlowRows::arrange({{10, 10}, {20, 20}}, -1, 5);
    // Stops here on failure, as one[0] below needs a row to exist.
    ASSERT_EQ(one.size(), 1);
    // 10 + 5 + 20, with spacing only between items; the row is as high as its tallest item.
    EXPECT_EQ(one[0].width, 35);
    EXPECT_EQ(one[0].height, 20);
}

namespace {

// The model's rows as text: groups, their objects and each object's
// columns.
QStringList dump(const WorkspaceObjectModel &model)
{
    // Indentation shows the depth: none for groups, two blanks for objects, four for columns.
    QStringList out;
    for (int g = 0; g < model.rowCount(); ++g) {
        const QModelIndex group = model.index(g, 0);
        out.append(model.groupTitle(group));
        for (int o = 0; o < model.rowCount(group); ++o) {
            const QModelIndex row = model.index(o, 0, group);
            // Walking the tree also checks that parent() undoes index() on every row, so each test
            // using this helper covers the model's structure too.
            EXPECT_EQ(model.parent(row), group);
            const REnvObject *found = model.object(row);
            // A missing object gives an empty line, which shows up as a difference in the
            // comparison. Without a summary the name is still followed by a blank, which expected
            // texts must include.
            out.append(QStringLiteral("  ") + (found ? found->name + u' ' + found->summary.value_or(QString()) : QString()));
            for (int c = 0; c < model.rowCount(row); ++c) {
                const QModelIndex column = model.index(c, 0, row);
                EXPECT_EQ(model.parent(column), row);
                out.append(QStringLiteral("    ") + model.column(column)->name);
            }
        }
    }
    return out;
}

// Works on its own copy, so the caller's object stays as it was.
REnvObject withSummary(REnvObject o, const QString &summary)
{
    o.summary = summary;
    return o;
}

REnvObject frame(const QString &name, const QStringList &columns)
{
    REnvObject out = object(name, Kind::Data);
    QList<REnvObject::Column> list;
    for (const QString &column : columns)
        list.append({column, QStringLiteral("integer")});
    // Assigned even when no names were given, so the frame then has an explicitly empty column
    // list.
    out.columns = list;
    return out;
}

} // namespace

TEST(WorkspaceObjectModel, FollowsChangesRowByRowAsAFreshModelWould)
{
    // The changes below refer to these positions: df 0, f 1, x 2, y 3.
    const QList<REnvObject> start{frame(QStringLiteral("df"), {QStringLiteral("a")}), object(QStringLiteral("f"), Kind::Function),
                                  object(QStringLiteral("x")), object(QStringLiteral("y"))};
    struct Case {
        const char *name;
        QList<REnvChange> changes;
        QString filter;
    };
    const auto changed = [&](qsizetype at, const REnvObject &after) { return REnvChange{start.value(at), after, at}; };
    // No before state marks an addition, just as no after state marks a removal.
    const auto added = [](qsizetype at, const REnvObject &after) { return REnvChange{std::nullopt, after, at}; };
    // The position counts in the starting listing: in "new and removed", 3 means y even though an
    // object is added at 0 ahead of it.
    const auto removed = [&](qsizetype at) { return REnvChange{start[at], std::nullopt, at}; };
    // A change of kind moves an object to another group, and a group that loses its last object
    // must go as well. With the filter "Y", x has no row, so its change must touch nothing, while
    // y is at listing position 3 but is the only row of its group.
    const Case cases[] = {
        {"a value changes", {changed(2, withSummary(object(QStringLiteral("x")), QStringLiteral("2")))}, {}},
        {"a data frame gains a column", {changed(0, frame(QStringLiteral("df"), {QStringLiteral("a"), QStringLiteral("z")}))}, {}},
        {"a value becomes a function", {changed(2, object(QStringLiteral("x"), Kind::Function))}, {}},
        {"the only function goes", {removed(1)}, {}},
        {"the only data becomes a value", {changed(0, object(QStringLiteral("df")))}, {}},
        {"new objects in between", {added(1, object(QStringLiteral("b"))), added(3, frame(QStringLiteral("g"), {}))}, {}},
        {"new and removed", {added(0, object(QStringLiteral("a"))), removed(3)}, {}},
        {"a filtered object changes", {changed(2, withSummary(object(QStringLiteral("x")), QStringLiteral("9"))),
                                      changed(3, withSummary(object(QStringLiteral("y")), QStringLiteral("9")))},
         QStringLiteral("Y")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        QList<REnvObject> after = start;
        // Turns the copy into the listing after the changes; without that, the comparison below
        // would mean nothing.
        ASSERT_TRUE(REnvChange::apply(after, test.changes));
        WorkspaceObjectModel model;
        model.reset(start, test.filter);
        // Created after the initial reset, so only resets caused by apply() are counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.apply(after, test.changes);
        // Rebuilding everything would also give the right rows, but a reset makes attached views
        // lose their selection and expanded state.
        EXPECT_EQ(resets.count(), 0);
        // A model filled directly with the final listing is the reference, so no case has to spell
        // out its expected rows.
        WorkspaceObjectModel fresh;
        fresh.reset(after, test.filter);
        EXPECT_EQ(dump(model), dump(fresh));
    }
}

TEST(WorkspaceObjectModel, GroupsFilterAndDrag)
{
    WorkspaceObjectModel model;
    // The filter matches anywhere in the name and ignores case, so both my_df and dfx stay. The
    // List object appears under "Values".
    model.reset({object(QStringLiteral("my_df"), Kind::Data), object(QStringLiteral("dfx"), Kind::List),
                 object(QStringLiteral("f"), Kind::Function), object(QStringLiteral("e"), Kind::Environment)},
                QStringLiteral("DF"));
    EXPECT_EQ(dump(model), (QStringList{QStringLiteral("Data"), QStringLiteral("  my_df "), QStringLiteral("Values"),
                                        QStringLiteral("  dfx ")}));
    // The leading blank is part of the filter, so my_df no longer matches, and a group with
    // nothing to show has no row.
    model.reset({object(QStringLiteral("my_df"), Kind::Data)}, QStringLiteral(" DF"));
    EXPECT_EQ(model.rowCount(), 0);
    model.reset({object(QStringLiteral("my data"), Kind::Data), object(QStringLiteral("f"), Kind::Function)}, {});
    const QModelIndex group = model.index(0, 0);
    EXPECT_FALSE(model.flags(group) & Qt::ItemIsSelectable);
    const QModelIndex row = model.index(0, 0, group);
    EXPECT_TRUE(model.flags(row) & Qt::ItemIsDragEnabled);
    // mimeData() hands over a new object that the caller must delete.
    std::unique_ptr<QMimeData> mime(model.mimeData({row}));
    ASSERT_TRUE(mime);
    // A name with a blank is not a valid bare name in R, so the dragged text is wrapped in
    // backquotes.
    EXPECT_EQ(mime->text(), QStringLiteral("`my data`"));
    // Lookup by name must lead to the first row of the second group, since the functions come
    // after the data.
    EXPECT_EQ(model.indexOf(QStringLiteral("f")), model.index(0, 0, model.index(1, 0)));
}
