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

// R's verdict on the file `f`, as a line of text: 0 when it parses, else
// the line of its error. R names that line in one of several forms: the
// file's "name:line:column:" before the message, "(line n)", "at line n" or
// "on line n" after it, or "(<input>:n:m)" in newer Rs. Where the message
// names none (a bad escape or a nul in a string), the first line through
// which R rejects the text, negated: a text cut short inside a string or a
// bracket waits, so the first cut R rejects ends on the error's line.
const char *const errorLineByR = R"R(
m <- tryCatch({ parse(f, keep.source = FALSE, encoding = 'UTF-8'); '' }, error = function(e) conditionMessage(e))
first <- strsplit(m, '\n', fixed = TRUE)[[1]][1]
at <- if (!nzchar(m)) 0L else if (startsWith(first, paste0(f, ':')))
  as.integer(sub('^:([0-9]+):.*$', '\\1', substring(first, nchar(f) + 1L))) else NA_integer_
if (is.na(at)) {
  # The text quoted from the file is left out: it could read as a line.
  said <- sub(' starting ".*$|: \'.*$', '', first)
  for (p in c('\\(line ([0-9]+)\\)', ' (?:at|on) line ([0-9]+)', '\\([^()]*:([0-9]+):[0-9]+\\)')) {
    g <- regmatches(said, regexec(p, said, perl = TRUE))[[1]]
    if (length(g)) { at <- as.integer(g[2]); break }
  }
}
if (is.na(at)) {
  l <- readLines(f, warn = FALSE, encoding = 'UTF-8')
  rejects <- function(k) tryCatch({ parse(text = l[seq_len(k)], keep.source = FALSE); FALSE },
    error = function(e) !grepl('end of input|INCOMPLETE_STRING', conditionMessage(e)))
  lo <- 1L; hi <- length(l)
  while (lo < hi) { mid <- (lo + hi) %/% 2L; if (rejects(mid)) hi <- mid else lo <- mid + 1L }
  at <- -lo
}
cat(at, '\n', sep = '')
)R";

// Code that parses has no beginning R rejects: each is complete or
// incomplete, and taking one for an error would send half a statement. A
// beginning is lexed as the whole text is, so checking whole texts covers
// every cut: over R's own code, an error is found only where R's parser
// finds one, on the same line. Packages ship files R itself does not parse
// (templates, examples of errors), more of them the more are installed, so
// each flagged file is judged by R, not by how many there are. A file R
// rejects for what the quick check does not look at (the escapes inside
// strings) may hide a later error from R: there the check's line is at or
// after R's.
TEST(RSyntaxCompleteness, AnErrorIsFoundOnlyWhereRFindsOne)
{
    // Text pasted into R from elsewhere, which R rejects, found as well;
    // then errors R reports in each of its forms.
    const QStringList rejected = {
        "fib <- function(n) {\n  int fibonacci(const int x) {\n    return x;\n  }\n}\n",
        "con <- dbConnect(dbDriver(\"PostgreSQL), dbname = \"sales\")\nx <- 1\n",
        "q <- paste(\n  SELECT id FROM t\n)\n",
        "x <- 1\ny <- \"\\777\" 2\n",
        "x <- 1\ny <- r\"abc\"\n",
        "x <- 1\nf(\n  \"a\\qb\" 2)\n",
        "x <- \"\\d\"\ny <- 1\nf(1 1)\n",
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
    QList<qint64> byR;
    for (const QByteArray &line : eachThroughR(flagged, QString::fromUtf8(errorLineByR)))
        byR.append(line.toLongLong());
    ASSERT_EQ(byR.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        if (byR[i] == 0)
            ADD_FAILURE() << "R parses it; the check finds an error on line " << lines[i];
        else if (byR[i] > 0)
            EXPECT_EQ(byR[i], lines[i]) << "the lines of R's error and of the check's";
        else
            EXPECT_LE(-byR[i], lines[i]) << "R rejects the text through line " << -byR[i]
                                         << ", naming no line, and the check finds an error before it";
    }
}
