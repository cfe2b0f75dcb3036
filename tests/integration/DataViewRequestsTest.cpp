// The kernel's data, profile and dropView requests through RSession on the
// real R, and the grid model's copies on top of them.
#include "LiveRSession.h"
#include "QtPrinters.h"

#include "Data/ColumnProfile.h"
#include "Data/DataGridModel.h"
#include "Data/DataPage.h"
#include "Data/DataQuery.h"
#include "Data/RDataSource.h"
#include "R/RLiteral.h"
#include "ValueAssertions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vesk;
using vesk::test::LiveRSession;

namespace {

using Column = QList<std::optional<QString>>;
// Marks a missing cell in an expected column. It is an empty optional, so it differs from the text
// "NA", which a factor level can carry, and from an empty string.
const std::nullopt_t NA = std::nullopt;

// A failed request or a reply that does not decode is reported here and gives an empty page, so
// the calling test goes on and its own comparisons fail too, instead of the helper ending it.
DataPage fetch(LiveRSession &r, const QString &expr, const DataQuery &query)
{
    const Result<JSONValue> reply = r.ask(QStringLiteral("data"), {RArgument(expr)}, query.namedArguments());
    EXPECT_HAS_VALUE(reply) << expr.toStdString() << ": " << reply.error().message.toStdString();
    if (!reply)
        return DataPage();
    const Result<DataPage> page = DataPage::fromJson(*reply);
    EXPECT_HAS_VALUE(page) << reply->serializedText().toStdString();
    return page.value_or(DataPage());
}

// The defaults ask for the first 200 rows in data order, unfiltered. `offset` and `sort` count
// from 0, while the row numbers in a reply count from 1: offset 148 of iris begins at row 149.
DataPage fetch(LiveRSession &r, const char *expr, qint64 offset = 0, qint64 limit = 200,
               std::optional<qint64> sort = std::nullopt, bool desc = false, const char *filter = "")
{
    return fetch(r, QString::fromUtf8(expr), DataQuery(offset, limit, sort, desc, QString::fromUtf8(filter)));
}

// With every digit of a double, as a copy asks.
DataPage fetchExact(LiveRSession &r, const char *expr, qint64 offset = 0, qint64 limit = 200,
                    std::optional<qint64> sort = std::nullopt)
{
    DataQuery query(offset, limit, sort, false, QString());
    query.exact = true;
    return fetch(r, QString::fromUtf8(expr), query);
}

// The reply's error text for a "data" request that must fail.
QString dataError(LiveRSession &r, const QString &expr)
{
    // If the request unexpectedly succeeds, the empty string returned below also fails the
    // caller's comparison with the expected message.
    const Result<JSONValue> reply =
        r.ask(QStringLiteral("data"), {RArgument(expr)}, DataQuery(0, 200, std::nullopt, false, "").namedArguments());
    EXPECT_FALSE(reply.has_value()) << expr.toStdString();
    return reply ? QString() : reply.error().message;
}

// What R prints for `code`, trimmed.
QString printed(LiveRSession &r, const QString &code)
{
    // Trimming lets output from cat() and from print() be compared in the same way. A failed run
    // is reported with R's message, but whatever was printed is still returned.
    const ExecResult result = r.run(code);
    EXPECT_TRUE(result.ok) << code.toStdString() << (result.error ? result.error->message.toStdString() : "");
    return result.output.trimmed();
}

// The cells of one column of a page, in row order.
Column columnOf(const DataPage &page, qsizetype column)
{
    // Cells are stored by column and then by row. A column the page does not have reads as empty,
    // so a fetch that failed shows up as a mismatch and not as an access out of range.
    return column < page.cells().size() ? page.cells().at(column) : Column();
}

// Views read names from the global environment only: the datasets are
// copied there.
const char *frames =
    "mtcars <- mtcars; iris <- iris\n"
    "dated <- data.frame(d = as.Date(c('2024-01-31', NA, '1999-12-31')),\n"
    "  t = as.POSIXct(c('2024-01-31 10:20:30', NA, '1999-12-31 23:59:59'), tz = 'UTC'),\n"
    "  mid = as.POSIXct(c('2024-01-01', '2024-01-02', NA), tz = 'UTC'),\n"
    "  l = c(TRUE, NA, FALSE))\n"
    "nas <- data.frame(n = c(NA, 1.5, NaN), i = c(NA, 2L, -3L), s = c(NA, 'a', ''), f = factor(c(NA, 'x', 'y')))\n"
    "nas$li <- list(NULL, 1:3, NA)\n"
    "m <- matrix(c(1.5, 2, 3, 4), 2, dimnames = list(c('r1', 'r2'), c('A', 'B')))\n"
    "tb <- structure(list(x = 1:3, y = c('a', 'b', 'c')), class = c('tbl_df', 'tbl', 'data.frame'),\n"
    "  row.names = c(NA, -3L))\n"
    "digits <- data.frame(x = c(0.1 + 0.2, 1/3, 1e-300, 1e5, 1e15, 123456789.123, -0.5, Inf, 2^60, -0))\n";

} // namespace

TEST(DataViewRequests, PagesOfEveryKindDecode)
{
    LiveRSession r;
    ASSERT_TRUE(r.run(QString::fromUtf8(frames)).ok);

    const DataPage cars = fetch(r, "mtcars", 0, 3);
    // total() counts the rows of the whole data, not those of the page: 32 here, though the limit
    // was 3.
    EXPECT_EQ(cars.total(), 32);
    EXPECT_EQ(cars.rows(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(cars.rowNames(), (QStringList{"Mazda RX4", "Mazda RX4 Wag", "Datsun 710"}));
    // This has to stop the test on a mismatch, because front() on the next line needs a column to
    // be there.
    ASSERT_EQ(cars.columns().size(), 11);
    EXPECT_EQ(cars.columns().front(), (DataColumnInfo{"mpg", "numeric"}));
    // Doubles as R prints the column's rows together.
    EXPECT_EQ(columnOf(cars, 0), (Column{"21.0", "21.0", "22.8"}));
    // 2.875 needs three decimals, so its neighbours 2.62 and 2.32 are padded to three as well.
    EXPECT_EQ(columnOf(cars, 5), (Column{"2.620", "2.875", "2.320"}));

    // iris has 150 rows, so an offset of 148 leaves two, although ten were asked for. A short last
    // page is no error.
    const DataPage flowers = fetch(r, "iris", 148, 10);
    EXPECT_EQ(flowers.rows(), (QList<qint64>{149, 150}));
    EXPECT_EQ(flowers.rowNames(), std::nullopt) << "automatic row names are no names";
    EXPECT_EQ(flowers.columns().back(), (DataColumnInfo{"Species", "factor"}));
    EXPECT_EQ(columnOf(flowers, 4), (Column{"virginica", "virginica"}));

    const DataPage dates = fetch(r, "dated");
    EXPECT_EQ(dates.columns(), (QList<DataColumnInfo>{{"d", "Date"}, {"t", "POSIXct"}, {"mid", "POSIXct"}, {"l", "logical"}}));
    EXPECT_EQ(columnOf(dates, 0), (Column{"2024-01-31", NA, "1999-12-31"}));
    EXPECT_EQ(columnOf(dates, 1), (Column{"2024-01-31 10:20:30", NA, "1999-12-31 23:59:59"}));
    // Each time in this column is midnight, a case where R's own format() would leave the time
    // out. The view writes it, so the column still reads as date and time.
    EXPECT_EQ(columnOf(dates, 2), (Column{"2024-01-01 00:00:00", "2024-01-02 00:00:00", NA})) << "midnight keeps its time";
    EXPECT_EQ(columnOf(dates, 3), (Column{"TRUE", NA, "FALSE"}));

    const DataPage missing = fetch(r, "nas");
    EXPECT_EQ(missing.columns().at(4), (DataColumnInfo{"li", "list"}));
    // is.na() is TRUE for NaN as well, yet only the real NA may arrive as missing. In the same
    // data an empty string stays text, a NULL inside a list reads "NULL", and a list element that
    // is a single NA is missing.
    EXPECT_EQ(columnOf(missing, 0), (Column{NA, "1.5", "NaN"}));
    EXPECT_EQ(columnOf(missing, 1), (Column{NA, "2", "-3"}));
    EXPECT_EQ(columnOf(missing, 2), (Column{NA, "a", ""}));
    EXPECT_EQ(columnOf(missing, 3), (Column{NA, "x", "y"}));
    EXPECT_EQ(columnOf(missing, 4), (Column{"NULL", "1, 2, 3", NA}));

    const DataPage matrix = fetch(r, "m");
    EXPECT_EQ(matrix.columns(), (QList<DataColumnInfo>{{"A", "numeric"}, {"B", "numeric"}}));
    EXPECT_EQ(matrix.rowNames(), (QStringList{"r1", "r2"}));
    EXPECT_EQ(columnOf(matrix, 1), (Column{"3", "4"}));

    // The data is a tibble by its class attribute alone, so the tibble package need not be
    // installed. Its row names are R's compact form for automatic ones, c(NA, -3L), and so arrive
    // as none.
    const DataPage tibble = fetch(r, "tb");
    EXPECT_EQ(tibble.columns(), (QList<DataColumnInfo>{{"x", "integer"}, {"y", "character"}}));
    EXPECT_EQ(tibble.rowNames(), std::nullopt);
    EXPECT_EQ(columnOf(tibble, 1), (Column{"a", "b", "c"}));

    const DataPage numbers = fetchExact(r, "digits");
    const Column texts = columnOf(numbers, 0);
    // Only the first eight of the ten values have their text fixed here; 2^60 and -0 are covered
    // by the round trip below. 0.1 + 0.2 takes 17 significant digits to tell it from 0.3.
    EXPECT_EQ(texts.mid(0, 8), (Column{"0.30000000000000004", "0.3333333333333333", "1e-300", "100000", "1e+15",
                                       "123456789.123", "-0.5", "Inf"}));
    // Every text reads back in R as the very same double.
    QStringList literals;
    for (const auto &text : texts)
        literals.append(RLiteral::string(text.value_or(QStringLiteral("NA"))));
    // identical() compares the doubles without a tolerance, so one lost digit fails. By default it
    // takes 0 and -0 as equal, so the sign of the last value is not tested.
    EXPECT_EQ(printed(r, QStringLiteral("cat(identical(as.numeric(c(%1)), digits$x))").arg(literals.join(u','))),
              "TRUE");

    // A cell's exact text reads the same whichever page brought it, sorted
    // or not.
    for (const char *expr : {"mtcars", "dated", "nas", "digits", "m"}) {
        SCOPED_TRACE(expr);
        // Each row is fetched alone and compared with the same row of one big request, in data
        // order and sorted by the first column. Displayed numbers depend on the rows formatted
        // beside them; exact ones must not, because a copy joins cells that came with different
        // pages.
        for (const std::optional<qint64> sort : {std::optional<qint64>(), std::optional<qint64>(0)}) {
            const DataPage whole = fetchExact(r, expr, 0, 1000, sort);
            for (qint64 row = 0; row < whole.rowCount(); ++row) {
                const DataPage one = fetchExact(r, expr, row, 1, sort);
                // front() below needs exactly one row, so a wrong count ends the test here.
                ASSERT_EQ(one.rowCount(), 1);
                EXPECT_EQ(one.rows().front(), whole.rows().at(row));
                for (qsizetype c = 0; c < whole.columns().size(); ++c)
                    EXPECT_EQ(one.cells().at(c).front(), whole.cells().at(c).at(row)) << "row " << row << " column " << c;
            }
        }
    }

}

// What the user passed is what a failing view names; a name is looked up
// in the global environment only, never in a package (df is stats::df).
TEST(DataViewRequests, ViewsSayWhatTheyCannotShow)
{
    LiveRSession r;
    EXPECT_EQ(dataError(r, QStringLiteral("nosuchobject")),
              QStringLiteral("There is no \u201cnosuchobject\u201d in the global environment."));
    // R would find `df` on its search path as a function. The request must report it as absent
    // from the global environment instead of showing that function.
    EXPECT_EQ(dataError(r, QStringLiteral("df")), QStringLiteral("There is no \u201cdf\u201d in the global environment."));
    // View() itself succeeds for values that make no table; the error comes only when the data is
    // asked for. The four calls pass a literal NULL, a function, a global name bound to NULL, and
    // a name that exists only in a package.
    ASSERT_TRUE(r.run(QStringLiteral("View(NULL)\nView(sum)\nnothing <- NULL\nView(nothing)\nView(df)")).ok);
    const auto views = r.payloads<SessionEvent::View>();
    ASSERT_EQ(views.size(), 4);
    EXPECT_EQ(views.at(0).title, QStringLiteral("NULL"));
    EXPECT_EQ(dataError(r, views.at(0).expr), QStringLiteral("NULL can\u2019t be shown as a table."));
    const QString function = QStringLiteral("An object of class \u201cfunction\u201d can\u2019t be shown as a table.");
    EXPECT_EQ(dataError(r, views.at(1).expr), function);
    EXPECT_EQ(views.at(2).expr, QStringLiteral("nothing"));
    // The global variable is viewed by its name, so the message can name it. The literal NULL
    // above has no name and gets the general wording.
    EXPECT_EQ(dataError(r, views.at(2).expr), QStringLiteral("\u201cnothing\u201d is NULL: there is no data to show."));
    // View() of a value from elsewhere keeps it, so the view shows what
    // was passed and no global name.
    EXPECT_TRUE(views.at(3).expr.startsWith(QStringLiteral(".vesk$views[[\""))) << views.at(3).expr.toStdString();
    // Had the view kept the name `df`, this would be the "There is no" message checked above. The
    // error about a function proves that the value itself was kept.
    EXPECT_EQ(dataError(r, views.at(3).expr), function);
    // The snapshot of an R that has started again is gone.
    EXPECT_EQ(dataError(r, QStringLiteral(".vesk$views[[\"view99\"]]")),
              QStringLiteral("The data that View() showed here is gone: R has started again since."));
}

// Doubles read as R prints them: getOption("digits") significant digits,
// each page of 200 rows formatted together so its decimals line up, a
// page alike whichever request brought it; exact for copies.
TEST(DataViewRequests, NumbersShowAsRPrintsThem)
{
    LiveRSession r;
    ASSERT_TRUE(r.run(QStringLiteral(
        "shown <- data.frame(x = c(0.1187656584661454, 86.47999999999999, NA, 3, -2.5),\n"
        "  tiny = c(2.73e-7, 1, 1e5, NaN, Inf), whole = c(1, 2, 3, 4, 5e10), i = 1:5, zero = c(-0, 1.5, 2, 0, -0))\n"
        "paged <- data.frame(x = c(rep(1.5, 200), 1 / 3 * 1:250))")).ok);
    const DataPage page = fetch(r, "shown");
    // Column 3 holds integers, which have no decimals to line up, and is checked by its literal
    // texts below.
    for (const qsizetype column : {0, 1, 2, 4}) {
        SCOPED_TRACE(column);
        // The expected texts come from R's format() on the same column. NaN has to be left out of
        // the is.na() test, or it would be marked missing. trimws() drops the padding format()
        // adds to reach a common width. The column number grows by one because R counts from 1.
        const QStringList expected =
            printed(r, QStringLiteral("local({ v <- shown[[%1]]; cat(ifelse(is.na(v) & !is.nan(v), '<NA>', trimws(format(v))), sep = '|') })")
                           .arg(column + 1))
                .split(u'|');
        Column want;
        for (const QString &text : expected)
            want.append(text == QStringLiteral("<NA>") ? std::optional<QString>() : text);
        EXPECT_EQ(columnOf(page, column), want);
    }
    // Seven significant digits of 0.1187656584661454 are 0.1187657, which has seven decimals. The
    // whole column takes that number of decimals, so 86.48 reads 86.4800000 and 3 reads 3.0000000.
    EXPECT_EQ(columnOf(page, 0), (Column{"0.1187657", "86.4800000", NA, "3.0000000", "-2.5000000"}));
    EXPECT_EQ(columnOf(page, 1), (Column{"2.73e-07", "1.00e+00", "1.00e+05", "NaN", "Inf"}));
    EXPECT_EQ(columnOf(page, 3), (Column{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(columnOf(page, 4), (Column{"0.0", "1.5", "2.0", "0.0", "0.0"})) << "R prints no sign on a zero";
    const DataPage exact = fetchExact(r, "shown");
    // Exact texts are written value by value: 3 has no padding, and 86.47999999999999 is not
    // rounded to 86.48.
    EXPECT_EQ(columnOf(exact, 0), (Column{"0.1187656584661454", "86.47999999999999", NA, "3", "-2.5"}));
    EXPECT_EQ(columnOf(exact, 4), (Column{"0", "1.5", "2", "0", "0"}));

    // The column has 200 rows of 1.5 followed by 1/3, 2/3 and so on up to 250/3, which makes 450
    // rows. A single request for 600 therefore covers three blocks that are formatted separately.
    const Column first = columnOf(fetch(r, "paged", 0, 600), 0);
    ASSERT_EQ(first.size(), 450);
    EXPECT_EQ(first.at(199), QStringLiteral("1.5"));
    EXPECT_EQ(first.at(200), QStringLiteral("0.3333333"));
    // The block from row 200 needs seven decimals for 0.3333333. Formatted with it, 250/3 would
    // read 83.3333333; in its own block, where the smallest value is 67, five decimals are enough.
    EXPECT_EQ(first.at(449), QStringLiteral("83.33333")) << "rows 400 on are a page of their own";
    EXPECT_EQ(columnOf(fetch(r, "paged", 200, 200), 0), first.mid(200, 200)) << "a page reads alike in any request";

    ASSERT_TRUE(r.run(QStringLiteral("options(digits = 3)")).ok);
    EXPECT_EQ(columnOf(fetch(r, "shown"), 0), (Column{"0.119", "86.480", NA, "3.000", "-2.500"}));
    // A page kept from before is not one written under other options.
    EXPECT_EQ(columnOf(fetch(r, "shown"), 1), (Column{"2.73e-07", "1.00e+00", "1.00e+05", "NaN", "Inf"}));
    // R writes fixed notation unless it is wider than scientific by more than scipen. Here
    // 100000.000000000 has 16 characters and 1.00e+05 has 8. With scipen at 0, 16 is more than 8
    // and scientific wins; with 10, 16 is within 18 and fixed is used.
    ASSERT_TRUE(r.run(QStringLiteral("options(scipen = 10)")).ok);
    EXPECT_EQ(columnOf(fetch(r, "shown"), 1),
              (Column{"0.000000273", "1.000000000", "100000.000000000", "NaN", "Inf"}));
}

// The common classes' cells are written in C, a column at a time or a data
// frame's columns in one call; every other class, and what the C writers
// leave to R, through the kernel's texts in R. All write a column's page
// alike, for the values where formatting goes wrong: -0, the smallest and
// largest doubles, numbers needing 16 or 17 digits, NaN and the
// infinities, every escape of a text, Latin-1 text, NA levels, dates
// before year 1 and far ahead, and rows past the end.
TEST(DataViewRequests, CompiledCellsAreTheKernelsTexts)
{
    LiveRSession r;
    // The environment of .vesk$resume gives access to the kernel's internal functions. Each case
    // runs in display and exact form, once over its own rows and once over rows 3, 1 and 40, which
    // are out of order and go past the end. A NULL from the compiled writer counts as a failure,
    // so it may not hand these cases back to R. The frame writer gets the column twice and must
    // give the same text twice, joined by a comma.
    const QString checked = printed(r, QStringLiteral(
        "local({\n"
        "  k <- environment(.vesk$resume)\n"
        "  latin <- 'caf\\xe9'; Encoding(latin) <- 'latin1'\n"
        "  doubles <- c(0.1, 1/3, -0, 5e-324, .Machine$double.xmax, 2^53 + 2, 0.30000000000000004, 123456789.123,\n"
        "               1e-300, 1e22, NA, NaN, Inf, -Inf, 86.47999999999999, -2.5e-7)\n"
        "  cases <- list(doubles = doubles, small = c(1.5, 0.25, NA, -3), big = c(1e15, 2e15, NA),\n"
        "    onlyOdd = c(NA, NaN, Inf), ints = c(1L, NA, -5L, .Machine$integer.max), lgl = c(TRUE, NA, FALSE),\n"
        "    text = c('a', 'quote \"x\"', 'back\\\\slash', 'tab\\there', 'line\\nbreak', '\\001\\177', '\\u00e9\\u65e5', NA, '', latin),\n"
        "    fct = factor(c('x', NA, 'y', 'z\"q'), exclude = NULL), fct2 = factor(c('a', NA, 'b')),\n"
        "    date = as.Date(c('2000-01-01', NA, '1969-12-31', '0001-01-01', '9999-12-31', '-0100-03-01', '2000-02-29')),\n"
        "    farDate = structure(c(1e7, -1e7, 2.9e7, -2.9e7, 1.5, -0.5), class = 'Date'),\n"
        "    intDate = structure(c(1L, NA, -800000L), class = 'Date'))\n"
        "  bad <- character()\n"
        "  for (name in names(cases)) for (exact in c(FALSE, TRUE)) for (rows in list(NULL, c(3L, 1L, 40L))) {\n"
        "    col <- cases[[name]]\n"
        "    if (is.null(rows)) rows <- seq_along(col)\n"
        "    positions <- seq_along(rows)\n"
        "    compiled <- k$compiledColumnJSON(col, rows, positions, exact)\n"
        "    written <- k$jsonArray(k$pageTexts(col[rows], positions, exact), FALSE)\n"
        "    framed <- k$frameCells(list(col, col), rows, positions, exact, c(FALSE, FALSE))\n"
        "    if (is.null(compiled) || !identical(compiled, written) || !identical(framed, paste(written, written, sep = ',')))\n"
        "      bad <- c(bad, paste(name, exact, length(rows)))\n"
        "  }\n"
        "  cat(if (length(bad)) bad else 'alike', sep = '; ')\n"
        "})"));
    // On a mismatch the output lists the case's name, whether it was exact, and the number of
    // rows, so the failure message says which combination differs.
    EXPECT_EQ(checked, QStringLiteral("alike"));
}

// Complex numbers read as R's format() writes the column, to R's
// significant digits; a factor's NA level (factor(exclude = NULL)) is a
// level that reads "NA", found by a filter and counted as no missing value,
// where a missing code stays NA.
TEST(DataViewRequests, ComplexNumbersAndNALevelsShowAsRFormatsThem)
{
    LiveRSession r;
    ASSERT_TRUE(r.run(QStringLiteral(
        "set.seed(1)\n"
        "cz <- data.frame(z = complex(real = rnorm(6), imaginary = rnorm(6)),\n"
        "  w = c(1+1i, 10+10i, NA, -1.5-2i, complex(real = NaN, imaginary = 1), complex(real = 1e10, imaginary = -1)),\n"
        "  f = factor(c('a', NA, 'b', NA, 'a', 'b'), exclude = NULL), g = factor(c('a', NA, 'b', 'b', NA, 'a')))")).ok);
    const DataPage page = fetch(r, "cz");
    struct Case {
        qsizetype column;
        const char *formatted; // what R writes for the column, NA as <NA>
    };
    // format() pads inside a complex number as well as in front of it, to line up both parts, so
    // every blank is removed for the first two columns. For the factors, trimming the ends is
    // enough.
    for (const Case &c : {Case{0, "gsub(' ', '', format(v))"}, Case{1, "gsub(' ', '', format(v))"},
                          Case{2, "trimws(format(v))"}, Case{3, "trimws(format(v))"}}) {
        SCOPED_TRACE(c.column);
        // For the factor with an NA level, is.na() is FALSE because the code is present, so
        // format()'s "NA" is kept as text. For the other factor the code itself is missing and
        // becomes <NA>.
        const QStringList expected =
            printed(r, QStringLiteral("local({ v <- cz[[%1]]; cat(ifelse(is.na(v) & !is.nan(v), '<NA>', %2), sep = '|') })")
                           .arg(c.column + 1)
                           .arg(QLatin1String(c.formatted)))
                .split(u'|');
        Column want;
        for (const QString &text : expected)
            want.append(text == QStringLiteral("<NA>") ? std::optional<QString>() : text);
        EXPECT_EQ(columnOf(page, c.column), want);
    }
    EXPECT_EQ(columnOf(page, 0).front(), QStringLiteral("-0.6264538+0.4874291i")) << "seven significant digits";
    EXPECT_EQ(columnOf(page, 2), (Column{"a", "NA", "b", "NA", "a", "b"}));
    EXPECT_EQ(columnOf(page, 3), (Column{"a", NA, "b", "b", NA, "a"}));

    // The level is text a filter finds, and a sort puts it where its level is.
    EXPECT_EQ(fetch(r, "cz", 0, 200, std::nullopt, false, "NA").rows(), (QList<qint64>{2, 4, 5})) << "and NaN";
    // With exclude = NULL the levels are a, b and then NA. So a gives rows 1 and 5, b gives 3 and
    // 6, and the NA level gives 2 and 4, each group in data order.
    EXPECT_EQ(fetch(r, "cz", 0, 200, 2).rows(), (QList<qint64>{1, 5, 3, 6, 2, 4}));

    // Without a column number the reply profiles every column and is decoded as a list. With one,
    // as in the test of formatting work, it holds a single profile.
    const Result<JSONValue> reply = r.ask(QStringLiteral("profile"), {RArgument("cz")});
    ASSERT_HAS_VALUE(reply);
    const Result<QList<ColumnProfile>> profiles = ColumnProfile::list(*reply);
    ASSERT_HAS_VALUE(profiles);
    ASSERT_EQ(profiles->size(), 4);
    const ColumnProfile &level = profiles->at(2);
    EXPECT_EQ(level.missing, 0) << "is.na() is FALSE there";
    EXPECT_EQ(level.unique, 3);
    EXPECT_EQ(level.top, (QList<TopValue>{{"a", 2}, {"b", 2}, {"NA", 2}})) << "ties in the order of the levels";
    EXPECT_EQ(profiles->at(3).missing, 2);
    EXPECT_EQ(printed(r, QStringLiteral("cat(sum(is.na(cz$f)), sum(is.na(cz$g)))")), "0 2");
}

// Dates read as R's format() writes them, from the first years to those
// far past ours, fractions of a day, missing and infinite days, and a class
// of the user's own that formats them its own way.
TEST(DataViewRequests, DatesShowAsRFormatsThem)
{
    LiveRSession r;
    // The fixed days sit on both sides of places where writing a date changes, such as 2932896,
    // which is 9999-12-31, and the next day, whose year has five digits. The 150 random days cover
    // the space between them, and the seed makes a failure repeatable.
    ASSERT_TRUE(r.run(QStringLiteral(
        "set.seed(3); days <- c(-719528, -719163, -719162, -800000, -0.5, 0, 0.5, 59, 60, 11016, 2932896, 2932897,\n"
        "  1e7, 29999999.5, 3e7, 1e15, NA, NaN, Inf, -Inf, round(runif(150, -3e7, 3e7)))\n"
        "dated <- data.frame(d = structure(days, class = 'Date'))\n"
        "format.myDate <- function(x, ...) paste0('day ', unclass(x))\n"
        "own <- data.frame(d = structure(c(1, 2), class = c('myDate', 'Date')))")).ok);
    const QStringList expected =
        printed(r, QStringLiteral("cat(ifelse(is.na(dated$d), '<NA>', format(dated$d, '%Y-%m-%d')), sep = '|')"))
            .split(u'|');
    Column want;
    // A day past any year R can write formats as NA, and shows as missing.
    for (const QString &text : expected)
        want.append(text == QStringLiteral("<NA>") || text == QStringLiteral("NA") ? std::optional<QString>() : text);
    EXPECT_EQ(columnOf(fetch(r, "dated"), 0), want);
    // The class also inherits from Date, so a shortcut for dates must not take it. Its own format
    // method decides the text: "day 1", not 1970-01-02.
    EXPECT_EQ(columnOf(fetch(r, "own"), 0), (Column{"day 1", "day 2"}));
}

// A profile counts a column's values (a factor's codes, a date's days) and
// formats only the ten it keeps; the filter skips a column whose text
// cannot hold it. The work is counted by tracing R's own formatters.
TEST(DataViewRequests, ProfilesAndFiltersFormatOnlyWhatTheyShow)
{
    LiveRSession r;
    // The tracer adds length(x) on each call, so `formatted` counts values and not calls:
    // formatting a million dates at once adds a million. `days` counts the rows for each day; the
    // 1L is added because tabulate() starts counting at 1.
    ASSERT_TRUE(r.run(QStringLiteral(
        "formatted <- 0\n"
        "for (f in c('format.Date', 'format.POSIXct', 'format.factor'))\n"
        "  invisible(suppressMessages(trace(f, tracer = quote(.GlobalEnv$formatted <- .GlobalEnv$formatted + length(x)),\n"
        "    print = FALSE, where = baseenv())))\n"
        "set.seed(2)\n"
        "pd <- data.frame(d = as.Date('2000-01-01') + sample.int(5e5, 1e6, TRUE),\n"
        "  t = as.POSIXct('2020-01-01', tz = 'UTC') + sample.int(1e5, 1e6, TRUE),\n"
        "  f = factor(sample(sprintf('level%03d', 1:500), 1e6, TRUE)), s = sample(c('qa', 'b'), 1e6, TRUE))\n"
        "days <- tabulate(unclass(pd$d) - min(unclass(pd$d)) + 1L)")).ok);
    // Reading the counter also sets it back to zero, so each check covers only the work since the
    // check before it. Adding or moving a read changes what the next one measures.
    const QString counted = QStringLiteral("cat(formatted); formatted <- 0");
    EXPECT_EQ(printed(r, counted), "0");
    for (qint64 column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        const Result<JSONValue> reply = r.ask(QStringLiteral("profile"), {RArgument("pd"), RArgument(column + 1)});
        ASSERT_HAS_VALUE(reply);
        const Result<ColumnProfile> profile = ColumnProfile::fromJson(*reply);
        ASSERT_HAS_VALUE(profile);
        EXPECT_EQ(profile->n, 1000000);
        EXPECT_EQ(profile->top.size(), 10);
        // The ten kept and the range's two ends; no other value.
        EXPECT_LE(printed(r, counted).toInt(), 12);
        if (column == 0) {
            // A day that occurs has a count above 0 in `days`, so the number of such entries is
            // the number of distinct dates. which.max() takes the first of equal maxima, so a tie
            // must put the earliest day on top.
            EXPECT_EQ(profile->unique, printed(r, QStringLiteral("cat(sum(days > 0))")).toLongLong());
            EXPECT_EQ(profile->top.front().count, printed(r, QStringLiteral("cat(max(days))")).toLongLong());
            EXPECT_EQ(profile->top.front().value,
                      printed(r, QStringLiteral("cat(format(min(pd$d) + which.max(days) - 1L))")));
            // The one formatted value counted here comes from this test's own format() call just
            // above. Reading it also clears the counter before the next column.
            EXPECT_EQ(printed(r, counted).toInt(), 1);
        }
    }
    EXPECT_FALSE(r.ask(QStringLiteral("profile"), {RArgument("pd"), RArgument(9)}).has_value()) << "no such column";

    // "q" is in no date or time: only the text column is searched.
    EXPECT_EQ(fetch(r, "pd", 0, 0, std::nullopt, false, "q").filtered(),
              printed(r, QStringLiteral("cat(sum(pd$s == 'qa'))")).toLongLong());
    EXPECT_EQ(printed(r, counted), "0");

    // Doubles: only values whose text can hold the filter are formatted.
    struct Case {
        const char *filter;
        QList<qint64> rows;
    };
    ASSERT_TRUE(r.run(QStringLiteral("nums <- data.frame(n = c(1e-7, 0.5, -2, 3, 1e12, 25))")).ok);
    // The filter works on the text of each number by itself, not on the text of its page. Shown
    // together these values would use scientific notation with a decimal, so "." would match every
    // row; alone, only 0.5 has a point. 1e-7 reads 1e-07, which is why it matches both "e-0" and
    // "-".
    for (const Case &c : {Case{"e-0", {1}}, Case{".", {2}}, Case{"-", {1, 3}}, Case{"e+", {5}}, Case{"5", {2, 6}},
                          Case{"x", {}}}) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(fetch(r, "nums", 0, 200, std::nullopt, false, c.filter).rows(), c.rows);
    }
}

TEST(DataViewRequests, SortsAndFiltersInR)
{
    LiveRSession r;
    ASSERT_TRUE(r.run(QStringLiteral(
        "sf <- data.frame(name = c('b', 'A', 'c', NA, 'a'), n = c(2, 10, 1, 5, NA),\n"
        "  f = factor(c('x', 'y', 'x', 'z', 'y')), d = as.Date('2024-03-01') + 0:4,\n"
        "  l = c(TRUE, FALSE, NA, TRUE, FALSE))")).ok);
    struct Case {
        const char *name;
        std::optional<qint64> sort;
        bool desc;
        const char *filter;
        QList<qint64> rows;
    };
    // `sort` is a column index from 0, and `rows` are row numbers in the unsorted data, from 1.
    // For n = 2, 10, 1, 5, NA the ascending order is therefore rows 3, 1, 4, 2, 5. Descending
    // order keeps NA last and keeps equal factor levels in data order, so it is not the ascending
    // list reversed.
    const Case cases[] = {
        {"data order", std::nullopt, false, "", {1, 2, 3, 4, 5}},
        {"numbers ascending, NA last", 1, false, "", {3, 1, 4, 2, 5}},
        {"numbers descending, NA last", 1, true, "", {2, 4, 1, 3, 5}},
        {"text in byte order", 0, false, "", {2, 5, 1, 3, 4}},
        {"factor by its levels, ties in data order", 2, true, "", {4, 2, 5, 1, 3}},
        {"case-insensitive text, and FALSE", std::nullopt, false, "A", {2, 5}},
        {"filtered and sorted", 0, true, "a", {5, 2}},
        {"a date", std::nullopt, false, "2024-03-03", {3}},
        {"a level", std::nullopt, false, "Y", {2, 5}},
        {"logicals", std::nullopt, false, "tru", {1, 4}},
        {"a number", std::nullopt, false, "10", {2}},
        {"a point is no pattern", std::nullopt, false, ".", {}},
        {"nor is a parenthesis", std::nullopt, false, "(", {}},
        {"nor R code", std::nullopt, false, "'); file.create('pwned'); ('", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DataPage page = fetch(r, "sf", 0, 200, c.sort, c.desc, c.filter);
        EXPECT_EQ(page.rows(), c.rows);
        // A filter changes filtered() only. The total stays at the five rows of the data, even
        // when no row matches.
        EXPECT_EQ(page.total(), 5);
        EXPECT_EQ(page.filtered(), c.rows.size());
        EXPECT_EQ(page.columns().size(), 5);
    }
    EXPECT_FALSE(QFile::exists(QDir::temp().filePath("pwned")));

    // Exactly min(limit, filtered - offset) rows; the offset as asked.
    const DataPage tail = fetch(r, "sf", 3, 10, 1);
    // The offset counts in the sorted order: rows 3, 1, 4, 2, 5 without their first three leave 2
    // and 5.
    EXPECT_EQ(tail.rows(), (QList<qint64>{2, 5}));
    EXPECT_EQ(tail.offset(), 3);
    const DataPage beyond = fetch(r, "sf", 10, 10);
    EXPECT_EQ(beyond.rowCount(), 0);
    EXPECT_EQ(beyond.offset(), 10);
    EXPECT_EQ(beyond.filtered(), 5);
    // A sort column that is gone sorts nothing.
    EXPECT_EQ(fetch(r, "sf", 0, 200, 9).rows(), (QList<qint64>{1, 2, 3, 4, 5}));
}

TEST(DataViewRequests, ReusesAViewWhileItsDataStaysIdentical)
{
    LiveRSession r;
    ASSERT_TRUE(r.run(QStringLiteral("big <- data.frame(x = c(3, 1, 2))")).ok);
    // Prints whether the entry still carries the marker this test plants, and how many sort orders
    // it holds. The kernel does not set the marker here, so it survives only if the same entry is
    // used again. isTRUE() turns an absent marker into FALSE instead of an error.
    const QString kept = QStringLiteral("cat(isTRUE(.vesk$state$dataViews[['big']]$marker), "
                                        "length(.vesk$state$dataViews[['big']]$orders))");
    EXPECT_EQ(fetch(r, "big", 0, 200, 0).rows(), (QList<qint64>{2, 3, 1}));
    ASSERT_TRUE(r.run(QStringLiteral(".vesk$state$dataViews[['big']]$marker <- TRUE")).ok);
    EXPECT_EQ(fetch(r, "big", 0, 200, 0).rows(), (QList<qint64>{2, 3, 1}));
    EXPECT_EQ(printed(r, kept), "TRUE 1") << "the same value, the same order";

    ASSERT_TRUE(r.run(QStringLiteral("big <- data.frame(x = c(3, 1, 2))")).ok);
    // Sorting the other way is a second order in the same entry, so the count goes from 1 to 2
    // while the marker stays.
    fetch(r, "big", 0, 200, 0, true);
    EXPECT_EQ(printed(r, kept), "TRUE 2") << "an identical copy reuses what was kept";

    // A page asked again is the one kept: the reload after every command.
    ASSERT_TRUE(r.run(QStringLiteral(
        "local({ e <- .vesk$state$dataViews[['big']]; e$pages[[1]] <- sub('\"3\"', '\"kept\"', e$pages[[1]]) })")).ok);
    EXPECT_EQ(columnOf(fetch(r, "big", 0, 200, 0, true), 0), (Column{"kept", "2", "1"}));
    EXPECT_EQ(columnOf(fetch(r, "big", 1, 200, 0, true), 0), (Column{"2", "1"})) << "another page is its own";
    // Twenty different offsets make twenty different pages, well over the eight that may stay.
    for (int offset = 0; offset < 20; ++offset)
        fetch(r, "big", offset, 1);
    EXPECT_EQ(printed(r, QStringLiteral("cat(length(.vesk$state$dataViews[['big']]$pages))")), "8") << "a few are kept";

    ASSERT_TRUE(r.run(QStringLiteral("big$x[1] <- 0")).ok);
    const DataPage changed = fetch(r, "big", 0, 200, 0);
    // With the first value now 0 the data is already in ascending order. A sort order kept from
    // before would still give rows 2, 3, 1.
    EXPECT_EQ(changed.rows(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(columnOf(changed, 0), (Column{"0", "1", "2"}));
    EXPECT_EQ(printed(r, kept), "FALSE 1") << "changed data starts afresh";

    ASSERT_TRUE(r.run(QStringLiteral("rm(big)")).ok);
    // Asking for a name that no longer exists fails, and the failed request also drops the kept
    // entry, as the next check shows.
    EXPECT_FALSE(r.ask(QStringLiteral("data"), {RArgument("big")}, DataQuery().namedArguments()).has_value());
    EXPECT_EQ(printed(r, QStringLiteral("cat(exists('big', envir = .vesk$state$dataViews))")), "FALSE");
}

TEST(DataViewRequests, DropViewForgetsSnapshotsAndEvaluatesNothing)
{
    LiveRSession r;
    // Both arguments are calls and not global names, so each result is kept as a snapshot, under
    // the keys view1 and view2.
    ASSERT_TRUE(r.run(QStringLiteral("View(head(mtcars, 3))\nView(tail(mtcars, 2))")).ok);
    const auto views = r.payloads<SessionEvent::View>();
    ASSERT_EQ(views.size(), 2);
    const QString first = views.at(0).expr;
    EXPECT_EQ(first, ".vesk$views[[\"view1\"]]");
    EXPECT_EQ(fetch(r, first, DataQuery(0, 200, std::nullopt, false, "")).rowCount(), 3);

    // The first two flags are the snapshots. The third is the entry the data request keeps for the
    // first view, stored under its whole expression text and not under the short key.
    const QString exists = QStringLiteral("cat(exists('view1', envir = .vesk$views), exists('view2', envir = .vesk$views), "
                                          "exists(%1, envir = .vesk$state$dataViews))")
                               .arg(RLiteral::string(first));
    EXPECT_EQ(printed(r, exists), "TRUE TRUE TRUE");
    const Result<JSONValue> dropped = r.ask(QStringLiteral("dropView"), {RArgument(first)});
    ASSERT_HAS_VALUE(dropped);
    EXPECT_TRUE(dropped->isNull());
    // One dropView with the expression removes both the snapshot and the entry kept for it, and
    // leaves the other view alone.
    EXPECT_EQ(printed(r, exists), "FALSE TRUE FALSE");
    EXPECT_FALSE(r.ask(QStringLiteral("data"), {RArgument(first)}, DataQuery().namedArguments()).has_value());

    // The bare key is accepted as well as the full expression.
    EXPECT_HAS_VALUE(r.ask(QStringLiteral("dropView"), {RArgument("view2")}));
    EXPECT_EQ(printed(r, exists), "FALSE FALSE FALSE");

    // What is neither a key nor a snapshot's text is not evaluated.
    ASSERT_TRUE(r.run(QStringLiteral("mtcars <- mtcars")).ok);
    fetch(r, "mtcars", 0, 1);
    // None of these names something that can be dropped: code, a snapshot's text with more code
    // after it, a number, NULL, and two strings at once. Each still gets an ordinary reply and not
    // an error, and the entry for mtcars must outlive them.
    for (const RArgument &odd : {RArgument("file.create('pwned')"), RArgument(".vesk$views[[\"view1\"]]; file.create('pwned')"),
                                 RArgument(3), RArgument::null(), RArgument(QStringList{"a", "b"})})
        EXPECT_HAS_VALUE(r.ask(QStringLiteral("dropView"), {odd})) << odd.literal().toStdString();
    EXPECT_FALSE(QFile::exists(QDir::temp().filePath("pwned")));
    EXPECT_EQ(printed(r, QStringLiteral("cat(exists('mtcars', envir = .vesk$state$dataViews))")), "TRUE");
    // A plain global name is a valid key for the kept entries, so dropping it forgets what was
    // kept for that name.
    EXPECT_HAS_VALUE(r.ask(QStringLiteral("dropView"), {RArgument("mtcars")}));
    EXPECT_EQ(printed(r, QStringLiteral("cat(exists('mtcars', envir = .vesk$state$dataViews))")), "FALSE");
}

TEST(DataViewRequests, ProfilesAgreeWithRsOwnFunctions)
{
    LiveRSession r;
    ASSERT_TRUE(r.run(QStringLiteral(
        "set.seed(3)\n"
        "pf <- data.frame(x = c(rnorm(500), NA, NA), i = c(sample.int(50, 501, TRUE), NA),\n"
        "  d = as.Date('2020-01-01') + c(sample.int(300, 501, TRUE), NA),\n"
        "  f = factor(sample(c('lo', 'mid', 'hi'), 502, TRUE)), s = sample(c('a', 'b', 'c', 'd', NA), 502, TRUE),\n"
        "  l = c(TRUE, FALSE, NA)[sample.int(3, 502, TRUE)], same = 7)")).ok);
    const Result<JSONValue> reply = r.ask(QStringLiteral("profile"), {RArgument("pf")});
    ASSERT_HAS_VALUE(reply);
    const Result<QList<ColumnProfile>> profiles = ColumnProfile::list(*reply);
    ASSERT_HAS_VALUE(profiles);
    ASSERT_EQ(profiles->size(), 7);

    // The same figures from R's own functions, as JSON.
    const QString expected = printed(r, QStringLiteral(
        "cat(.vesk$toJSON(lapply(pf, function(v) {\n"
        "  p <- v[!is.na(v)]\n"
        "  e <- list(n = length(v), missing = sum(is.na(v)), unique = length(unique(p)))\n"
        "  if (is.numeric(v)) {\n"
        "    k <- min(30, nclass.Sturges(p))\n"
        "    e <- c(e, list(min = min(p), max = max(p), mean = mean(p), median = median(p), sd = sd(p),\n"
        "      histogram = if (min(p) == max(p)) length(p) else hist(p, breaks = seq(min(p), max(p), length.out = k + 1),\n"
        "        right = FALSE, include.lowest = TRUE, plot = FALSE)$counts))\n"
        "  } else {\n"
        "    counts <- table(as.character(p))\n"
        "    e$top <- list(values = names(counts), counts = as.vector(counts))\n"
        "    if (inherits(v, 'Date')) e <- c(e, list(min = format(min(p)), max = format(max(p))))\n"
        "  }\n"
        "  e\n"
        "})))"));
    const Result<JSONValue> truth = JSONValue::parse(expected);
    ASSERT_HAS_VALUE(truth) << expected.toStdString();

    for (const ColumnProfile &profile : *profiles) {
        SCOPED_TRACE(profile.name.toStdString());
        const JSONValue &e = (*truth)[profile.name];
        // The kernel's toJSON writes R vectors as arrays, so even a single figure is read through
        // [0].
        EXPECT_EQ(profile.n, e["n"][0].toInt());
        EXPECT_EQ(profile.missing, e["missing"][0].toInt());
        EXPECT_EQ(profile.unique, e["unique"][0].toInt());
        if (profile.kind().isNumeric()) {
            EXPECT_EQ(profile.min, ProfileValue::number(*e["min"][0].number()));
            EXPECT_EQ(profile.max, ProfileValue::number(*e["max"][0].number()));
            // Mean, median and sd are compared for equality without a tolerance, so both replies
            // have to carry the digits of the double in full.
            EXPECT_EQ(profile.mean, e["mean"][0].number());
            EXPECT_EQ(profile.median, e["median"][0].number());
            EXPECT_EQ(profile.sd, e["sd"][0].number());
            QList<qint64> bins;
            for (const JSONValue &bin : *e["histogram"].array())
                bins.append(*bin.toInt());
            EXPECT_EQ(profile.histogram, bins);
            EXPECT_TRUE(profile.top.isEmpty());
            // A numeric column has a histogram and no top values, so the checks below are for the
            // other kinds only.
            continue;
        }
        EXPECT_TRUE(profile.histogram.isEmpty());
        // table() sorts by name and the profile by count. Comparing maps makes the order of equal
        // counts irrelevant; the loop below checks the falling order on its own.
        QMap<QString, qint64> counts;
        for (qsizetype i = 0; i < e["top"]["values"].array()->size(); ++i)
            counts.insert(*e["top"]["values"][i].string(), *e["top"]["counts"][i].toInt());
        QMap<QString, qint64> got;
        for (qsizetype i = 0; i < profile.top.size(); ++i) {
            got.insert(profile.top.at(i).value, profile.top.at(i).count);
            if (i > 0) {
                EXPECT_GE(profile.top.at(i - 1).count, profile.top.at(i).count) << "most frequent first";
            }
        }
        if (profile.kind().kind() == DataColumnKind::Kind::Date) {
            EXPECT_EQ(profile.min, ProfileValue::text(*e["min"][0].string()));
            EXPECT_EQ(profile.max, ProfileValue::text(*e["max"][0].string()));
            // There can be up to 300 different days and only ten are kept, so each of the ten is
            // looked up in the full table. The text, factor and logical columns have at most four
            // different values, so their tables must match completely.
            EXPECT_EQ(profile.top.size(), 10);
            for (auto it = got.cbegin(); it != got.cend(); ++it)
                EXPECT_EQ(it.value(), counts.value(it.key())) << it.key().toStdString();
        } else {
            EXPECT_EQ(got, counts);
        }
    }
    EXPECT_EQ(profiles->back().histogram, QList<qint64>{502}) << "one value makes one bin";
}

TEST(DataViewRequests, CopiesAcrossPagesReadBackInR)
{
    LiveRSession r;
    // The sevenths need nearly all the digits of a double. Rows 200, 300 and 400 hold quotes, a
    // backslash, a line break, a tab, accented letters and a missing integer, and all three lie
    // inside the range copied below.
    ASSERT_TRUE(r.run(QStringLiteral(
        "cp <- data.frame(num = (1:700) / 7, int = c(NA, 2:700), chr = paste0('s', 1:700),\n"
        "  lgl = rep(c(TRUE, FALSE, NA, TRUE), 175), fct = factor(rep(c('a', 'b', 'c', 'd', 'e'), 140)),\n"
        "  date = as.Date('2024-01-01') + 0:699, dt = as.POSIXct(format(as.POSIXct('2024-01-01 10:00:00') + 3600 * (0:699))))\n"
        "cp$chr[200] <- 'a \"quoted\" \\\\ back\\nslash'\n"
        "cp$chr[300] <- '\u00fcn\u00ef\\tcode'\n"
        "cp$int[400] <- NA\n"
        "rownames(cp) <- paste0('row', 1:700)")).ok);
    RDataSource source(r.session);
    DataGridModel model(QStringLiteral("cp"), QStringLiteral("cp"), source);
    // Showing rows at the top loads the first two pages only, so a copy of later rows has to fetch
    // what it needs.
    model.setVisibleRows({0, 40});
    model.loadIfNeeded();
    ASSERT_TRUE(test::waitUntil([&] { return model.hasLoaded() && !model.isLoading(); }, 60000));
    ASSERT_EQ(model.cache().cachedPages(), (QList<qint64>{0, 1}));

    QList<qint64> rows;
    // Rows count from 0 here, so 150 to 649 are R's rows 151 to 650. The range starts and ends
    // inside a page, so the copy has to join parts of pages with whole ones.
    for (qint64 row = 150; row < 650; ++row)
        rows.append(row);
    // The copies answer through a callback, so this waits until the outcome arrives. It takes the
    // start as a function, which lets the text copy and the R vector copy share the wait and the
    // checks.
    const auto copy = [&](auto start) {
        std::optional<DataCopyOutcome> outcome;
        start([&outcome](const DataCopyOutcome &o) { outcome = o; });
        EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, 60000));
        EXPECT_EQ(outcome ? outcome->kind() : DataCopyOutcome::Kind::Failed, DataCopyOutcome::Kind::Copied);
        return outcome ? outcome->text() : QString();
    };

    const QString tsv = copy([&](auto done) { model.tsv(rows, nullptr, done); });
    EXPECT_EQ(model.cache().cachedPages(), (QList<qint64>{0, 1})) << "the copy fetched into its own cache";
    QTemporaryDir dir;
    QFile file(dir.filePath("rows.tsv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tsv.toUtf8());
    file.close();
    // The file is read with quoting off, since quotes in a cell are plain characters there. `want`
    // is then changed as the format requires: a tab or line break in a cell becomes a space, and
    // factors, dates and times become text. Numbers are left alone and must come back identical.
    // On a mismatch all.equal() prints what differs.
    EXPECT_EQ(printed(r, QStringLiteral(
                  "local({\n"
                  "  got <- read.delim(%1, quote = '', row.names = 1, encoding = 'UTF-8')\n"
                  "  want <- cp[151:650, ]\n"
                  "  want$chr <- gsub('[\\t\\n]', ' ', want$chr)\n"
                  "  want$fct <- as.character(want$fct)\n"
                  "  want$date <- format(want$date)\n"
                  "  want$dt <- format(want$dt, '%Y-%m-%d %H:%M:%S')\n"
                  "  cat(identical(got, want))\n"
                  "  if (!identical(got, want)) print(all.equal(got, want))\n"
                  "})").arg(RLiteral::string(file.fileName()))),
              "TRUE");

    for (qint64 column = 0; column < model.columns().size(); ++column) {
        const QString name = model.columns().at(column).name;
        SCOPED_TRACE(name.toStdString());
        const QString vector = copy([&](auto done) { model.rVector(rows, column, nullptr, done); });
        // The copied text is run as R code and must equal the slice of the column itself. That
        // includes its type and attributes, such as the factor's levels and the class of dates,
        // which the text copy above gives up.
        EXPECT_EQ(printed(r, QStringLiteral("cat(identical(%1, cp[[%2]][151:650]))").arg(vector, RLiteral::string(name))),
                  "TRUE")
            << vector.left(300).toStdString();
    }
}

namespace {

// R's data source, noting the order in which its answers arrive.
struct RecordingSource : DataSource {
    RDataSource r;
    QStringList answered;
    QStringList activities;
    explicit RecordingSource(RSession &session) : r(session) {}
    void fetchPage(const QString &expression, const DataQuery &query, const QString &activity, QObject *context,
                   PageCompletion completion) override
    {
        // Activities are noted when a request is made and answers when its reply arrives, so the
        // two lists can be in different orders.
        activities.append(activity);
        // The offset is copied into the callback because `query` is only a reference and may be
        // gone when the reply comes.
        r.fetchPage(expression, query, activity, context,
                    [this, offset = query.offset, completion = std::move(completion)](const Result<DataPage> &page) {
                        // The answer is noted before it is passed on, so whatever the completion
                        // sets off is recorded after it.
                        answered.append(QStringLiteral("page %1").arg(offset));
                        completion(page);
                    });
    }
    void fetchProfile(const QString &expression, qint64 column, const QString &activity, QObject *context,
                      ProfileCompletion completion) override
    {
        activities.append(activity);
        r.fetchProfile(expression, column, activity, context,
                       [this, column, completion = std::move(completion)](const Result<ColumnProfile> &profile) {
                           answered.append(QStringLiteral("profile %1").arg(column));
                           completion(profile);
                       });
    }
};

} // namespace

// A big view's first page comes before any profile, and a command sent
// while profiles are pending runs before the rest of them.
TEST(DataViewRequests, TheFirstPageFirstAndCommandsBetweenProfiles)
{
    LiveRSession r;
    ASSERT_TRUE(r.run(QStringLiteral("set.seed(1); big <- data.frame(x = runif(1e6), g = sample(letters, 1e6, TRUE),\n"
                                     "  d = Sys.Date() + 1:1e6)")).ok);
    RecordingSource source(r.session);
    DataGridModel model(QStringLiteral("big"), QStringLiteral("big"), source);
    model.setVisibleRows({0, 30});
    model.setVisibleColumns({0, 3});
    bool sent = false;
    bool ran = false;
    // The signal can come many times, so `sent` lets a single command through. It is set before
    // the command is queued, so a further signal raised by the queueing would not send a second
    // one.
    QObject::connect(&model, &DataGridModel::waitingForChanged, [&] {
        if (sent || !model.waitingFor().startsWith(QStringLiteral("Profiling")))
            return;
        sent = true;
        // What the console sends while R profiles.
        r.session.enqueueExec(QStringLiteral("cat('after', 40 + 2)"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                              [&](const ExecResult &result) {
                                  EXPECT_EQ(result.output.trimmed(), QStringLiteral("after 42"));
                                  source.answered.append(QStringLiteral("command"));
                                  ran = true;
                              });
    });
    model.loadIfNeeded();
    // Column 2 is the last of the three, so its profile marks the end of the sequence. The long
    // limit allows for profiling a million rows three times.
    ASSERT_TRUE(test::waitUntil([&] { return source.answered.count(QStringLiteral("profile 2")) == 1; }, 120000));
    // This check also supports the comparisons below: indexOf() gives -1 for a command that never
    // ran, and -1 would pass as being early.
    EXPECT_TRUE(ran);
    EXPECT_EQ(source.answered.first(), QStringLiteral("page 0"));
    const qsizetype command = source.answered.indexOf(QStringLiteral("command"));
    const qsizetype firstProfile = source.answered.indexOf(QStringLiteral("profile 0"));
    // Greater than 0 means both that the first profile was answered and that it came after the
    // page.
    EXPECT_GT(firstProfile, 0);
    // Nothing is required between the command and profile 0, since that profile may already be
    // running when the command is sent. The command only has to come before the profiles that
    // follow.
    EXPECT_LT(command, source.answered.indexOf(QStringLiteral("profile 1"))) << source.answered.join(u',').toStdString();
    EXPECT_LT(command, source.answered.indexOf(QStringLiteral("profile 2")));
    EXPECT_TRUE(source.activities.contains(QStringLiteral("Profiling big$d\u2026")));
    ASSERT_NE(model.profile(2), nullptr);
    // Each of the million dates is different, yet the profile still keeps just ten.
    EXPECT_EQ(model.profile(2)->top.size(), 10);
}
