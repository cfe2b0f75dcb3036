#include "RSyntax/RSyntax.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// R's own verdict on each text: incomplete when parse() fails with "end of
// input" or INCOMPLETE_STRING, complete when it parses or fails otherwise.
QList<bool> completeByR(const QStringList &texts)
{
    QTemporaryDir dir;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QFile file(dir.filePath(QString::number(i)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(texts[i].toUtf8());
    }
    const QString code = QStringLiteral(
        "d <- commandArgs(TRUE)[1]; n <- as.integer(commandArgs(TRUE)[2]);"
        "for (i in seq_len(n) - 1L) { f <- file.path(d, i); x <- readChar(f, file.size(f), useBytes = TRUE);"
        "Encoding(x) <- 'UTF-8'; if (is.na(x)) x <- '';"
        "r <- tryCatch({ parse(text = x, keep.source = FALSE); 'complete' }, error = function(e)"
        " if (grepl('end of input|INCOMPLETE_STRING', conditionMessage(e))) 'incomplete' else 'complete');"
        "cat(r, '\\n', sep = '') }");
    QProcess r;
    r.start(QFileInfo(test::rExecutable()).absolutePath() + "/Rscript",
            {"--vanilla", "-e", code, dir.path(), QString::number(texts.size())});
    if (!r.waitForFinished(120000) || r.exitCode() != 0) {
        ADD_FAILURE() << "Rscript failed: " << r.readAllStandardError().toStdString();
        return {};
    }
    QList<bool> verdicts;
    for (const QByteArray &line : r.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            verdicts.append(line == "complete");
    }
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
        {"repeat"}, {"x <-"}, {"y ~"}, {"a$"}, {"x)"}, {"}"}, {"x) + ("}, {"1 1"},
        {"1,", true}, {"else", true}, {"x in", true}, {"if (x) 1\nelse", true}, {"a %in", true},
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
