/*
 * Checks how the path of a data file becomes an R object name, and then the R code that loads the
 * file. The name must parse in R without backquotes, since the code assigns to it and passes it to
 * View.
 */
#include "Documents/DataImport.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(DataImport, ObjectNamesAlwaysParse)
{
    // Characters R does not allow become underscores. A "d" goes in front where the rest would not
    // parse as a name: a leading digit or underscore, a dot before a digit, a reserved word, or
    // nothing at all.
    const struct {
        const char *path;
        const char *name;
    } cases[] = {
        {"/d/sales.csv", "sales"},
        {"/d/2024 sales.xlsx", "d2024_sales"},
        {"/d/_private.csv", "d_private"},
        {"/d/survey.v2.csv", "survey.v2"},
        {"/d/donn\u00e9es-brutes.csv", "donn_es_brutes"},
        {"/d/if.csv", "dif"},
        {"/d/TRUE.rds", "dTRUE"},
        {"/d/NA_integer_.rds", "dNA_integer_"},
        {"/d/function.tsv", "dfunction"},
        {"/d/.csv", "d"},
        {"/d/.1x.csv", "d.1x"},
        {"/d/....csv", "d..."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DataImport::objectName(QString::fromUtf8(c.path)).toStdString(), c.name);
    }
}

TEST(DataImport, CodeByExtension)
{
    EXPECT_EQ(DataImport::code(QStringLiteral("/d/a b.CSV")),
              QStringLiteral("a_b <- read.csv(\"/d/a b.CSV\")\nView(a_b)"));
    EXPECT_EQ(DataImport::code(QStringLiteral("/d/t.tsv")), QStringLiteral("t <- read.delim(\"/d/t.tsv\")\nView(t)"));
    EXPECT_EQ(DataImport::code(QStringLiteral("/d/x.xls")),
              QStringLiteral("x <- readxl::read_excel(\"/d/x.xls\")\nView(x)"));
    EXPECT_EQ(DataImport::code(QStringLiteral("/d/m.rds")), QStringLiteral("m <- readRDS(\"/d/m.rds\")\nView(m)"));
    // load() brings back objects under their own saved names, so there is no assignment and no
    // View.
    EXPECT_EQ(DataImport::code(QStringLiteral("/d/\"q\".RData")), QStringLiteral("load(\"/d/\\\"q\\\".RData\")"));
    EXPECT_EQ(DataImport::code(QStringLiteral("/d/w.rda")), QStringLiteral("load(\"/d/w.rda\")"));
    EXPECT_EQ(DataImport::code(QStringLiteral("/d/w.json")), std::nullopt);
}
