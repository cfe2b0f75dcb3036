#include "RSyntax/RSyntax.h"

#include "RCorpus.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Each text through `verdict`: R code that reads the file `f` and writes
// one line about it. The lines, in the texts' order.
QList<QByteArray> eachThroughR(const QStringList &texts, const QString &verdict)
{
    QTemporaryDir dir;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QFile file(dir.filePath(QString::number(i)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(texts[i].toUtf8());
    }
    const QString code = QStringLiteral("d <- commandArgs(TRUE)[1]; n <- as.integer(commandArgs(TRUE)[2]);"
                                        "for (i in seq_len(n) - 1L) { f <- file.path(d, i); ")
        + verdict + QStringLiteral(" }");
    QProcess r;
    r.start(QFileInfo(test::rExecutable()).absolutePath() + "/Rscript",
            {"--vanilla", "-e", code, dir.path(), QString::number(texts.size())});
    if (!r.waitForFinished(120000) || r.exitCode() != 0) {
        ADD_FAILURE() << "Rscript failed: " << r.readAllStandardError().toStdString();
        return {};
    }
    QList<QByteArray> lines;
    for (const QByteArray &line : r.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// R's own verdict on each text: incomplete when parse() fails with "end of
// input" or INCOMPLETE_STRING, complete when it parses or fails otherwise.
QList<bool> completeByR(const QStringList &texts)
{
    QList<bool> verdicts;
    for (const QByteArray &line : eachThroughR(
             texts, QStringLiteral(
                        "x <- readChar(f, file.size(f), useBytes = TRUE); Encoding(x) <- 'UTF-8'; if (is.na(x)) x <- '';"
                        "r <- tryCatch({ parse(text = x, keep.source = FALSE); 'complete' }, error = function(e)"
                        " if (grepl('end of input|INCOMPLETE_STRING', conditionMessage(e))) 'incomplete' else 'complete');"
                        "cat(r, '\\n', sep = '')")))
        verdicts.append(line == "complete");
    return verdicts;
}

} // namespace

TEST(RSyntaxCompleteness, AgreesWithRExceptTheKnownDeviations)
{
    struct Case {
        QString text;
        // Where the quick test knowingly differs from R's parser: these end
        // in a token that continues a statement, so they wait for more input,
        // while R reports them as syntax errors at once.
        bool deviation = false;
    };
    const Case cases[] = {
        {""}, {"  \n\t\n"}, {"# just a comment"}, {"x <- 1"}, {"f(x)"}, {"x <- 1 # c"},
        {"f(a,\n  b)"}, {"{\n  x\n}"}, {"if (x) 1 else 2"}, {"if (x) 1\nelse 2"},
        {"for (i in 1:3) print(i)"}, {"function(x) x"}, {"\\(x) x + 1"}, {"x |> f()"},
        {"'it''s'"}, {"r\"(a)\""}, {"`a b` <- 1"}, {"x[[1]]"}, {"a %in% b"}, {"x <- \"a\nb\""},
        {"1 +"}, {"1 +\n\n"}, {"x |>"}, {"a %in%"}, {"f("}, {"f(a,"}, {"f(a,\n  # x\n"},
        {"x[[1"}, {"{"}, {"{\n  if (x) {\n"}, {"x <- \"abc"}, {"'a\\"}, {"\"\\\""}, {"`a"},
        {"r\"(x"}, {"r\"-(x)\""}, {"if (x)"}, {"while (TRUE)"}, {"function(x, y)"}, {"\\(x)"},
        {"f <- \\"}, {"f <- \\ # c"}, {"f <- \\\n\n(x) x + 1"}, {"f <- \\\n(x) x + 1"}, {"\\ x"},
        {"repeat"}, {"x <-"}, {"y ~"}, {"a$"}, {"x)"}, {"}"}, {"x) + ("}, {"1 1"}, {"1,"},
        // Rejected inside an open bracket or string: R does not wait.
        {"int fibonacci(const int x) {"}, {"int fibonacci(const int x) {}"},
        {"dbDriver(\"PostgreSQL)\ncon <- dbConnect(drv, dbname = \"x\")"}, {"f(a\n  b"}, {"x[1\n 2"},
        {"{ x y"}, {"{\n  'a' 'b'"}, {"f(1 if"}, {"(]"}, {"{ f(x}"}, {"{ 1, 2"}, {"f({a, b"},
        {"function(x) {\n  x }\n y"}, {"if (x) { 1 } else { 2 } 3"},
        // Valid beginnings that still wait.
        {"{\n  x\n  y"}, {"function(a,\n         b)\n{"}, {"f(function(x)\n  x,"}, {"if (x) 1 else {"},
        {"lapply(x, \\(v)\n  v + 1"}, {"x <- 'a\nb' |>"}, {"for (i in 1:3) {\n  next\n"},
        {"c(`a\nb` = 1,"}, {"{\n  if (x) 1\n  else 2"}, {"{ repeat {"}, {"f(x)(y"}, {"\"f\"(x,"},
        {"else", true}, {"x in", true}, {"if (x) 1\nelse", true}, {"a %in", true},
    };
    QStringList texts;
    for (const Case &c : cases)
        texts << c.text;
    const QList<bool> byR = completeByR(texts);
    ASSERT_EQ(byR.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        const bool ours = RSyntax::isLikelyComplete(texts[i]);
        if (cases[i].deviation)
            EXPECT_NE(ours, byR[i]) << "no longer deviates from R";
        else
            EXPECT_EQ(ours, byR[i]) << "R says " << (byR[i] ? "complete" : "incomplete");
    }
}

// Code that parses has no beginning R rejects: each is complete or
// incomplete, and taking one for an error would send half a statement. A
// beginning is lexed as the whole text is, so checking whole texts covers
// every cut: over R's own code, an error is found only where R's parser
// finds one, on the same line. Packages ship files R itself does not parse
// (templates, examples of errors), more of them the more are installed, so
// each flagged file is judged by R, not by how many there are.
TEST(RSyntaxCompleteness, AnErrorIsFoundOnlyWhereRFindsOne)
{
    // Text pasted into R from elsewhere, which R rejects, found as well.
    const QStringList rejected = {
        "fib <- function(n) {\n  int fibonacci(const int x) {\n    return x;\n  }\n}\n",
        "con <- dbConnect(dbDriver(\"PostgreSQL), dbname = \"sales\")\nx <- 1\n",
        "q <- paste(\n  SELECT id FROM t\n)\n",
    };
    QStringList flagged;
    QStringList names;
    QList<qint64> lines;
    const auto check = [&](const QString &name, const QString &text) {
        const RSourceSnapshot snapshot(text, RSourceLanguage::r);
        const std::optional<qint64> error = RSyntax::firstSyntaxError(snapshot);
        if (error) {
            flagged.append(text);
            names.append(name);
            lines.append(snapshot.lineContaining(*error) + 1);
        }
        return error.has_value();
    };
    for (const test::RCorpusText &file : test::rCorpus())
        check(file.name, file.text);
    for (const QString &text : rejected)
        EXPECT_TRUE(check(text, text)) << text.toStdString();
    // The line of R's error, 0 when the text parses.
    QList<qint64> byR;
    for (const QByteArray &line : eachThroughR(
             flagged, QStringLiteral(
                          "m <- tryCatch({ parse(f, keep.source = FALSE, encoding = 'UTF-8'); '' },"
                          " error = function(e) conditionMessage(e));"
                          " cat(if (nzchar(m)) sub('^[^:]*:([0-9]+):.*$', '\\\\1', strsplit(m, '\\n')[[1]][1]) else '0',"
                          " '\\n', sep = '')")))
        byR.append(line.toLongLong());
    ASSERT_EQ(byR.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(byR[i], lines[i]) << names[i].toStdString() << (byR[i] == 0 ? ": R parses it" : "");
}
