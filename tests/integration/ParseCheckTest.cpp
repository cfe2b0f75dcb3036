// The parse check end to end: requests built from fixture scripts, parsed by
// the kernel in the real R, and R's answers mapped back onto the document.
#include "LiveRSession.h"

#include "RSyntax/ParseCheck.h"
#include "RSyntax/RLineIndex.h"
#include "ValueAssertions.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
using vesk::test::LiveRSession;

namespace {

struct Expected {
    qint64 line;
    QString message;
    // The underlined text and where it starts in its line (UTF-16); no
    // underline when `underlined` is null.
    QString underlined;
    qint64 column = 0;
};

struct Case {
    const char *name;
    QString text;
    RSourceLanguage language;
    QList<Expected> expected;
};

// The code goes to a private file the way the syntax checker writes it.
std::optional<QString> writeCodeFile(const QString &code)
{
    const QString path = QDir::temp().filePath(
        QStringLiteral("vesk-parse-%1.R").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the open fail when the path already exists, so code is never written into a
    // file someone else put there. Mode 0600 leaves it readable by its owner alone, which check()
    // verifies.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    const QByteArray bytes = code.toUtf8();
    // A short write counts as a failure just like -1. The partial file is then removed, so R can't
    // be handed code that was cut off.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    if (!written) {
        QFile::remove(path);
        return std::nullopt;
    }
    return path;
}

// Takes one text the whole way: request, private file if the request needs one, R's reply,
// diagnostics. It returns a value, so gtest's ASSERT macros can't be used here. Failures are
// recorded with EXPECT and the function leaves by hand with an empty list.
QList<ParseCheck::Diagnostic> check(LiveRSession &r, const QString &text, RSourceLanguage language,
                                    bool expectFile = false)
{
    const std::optional<ParseCheck::Request> request = ParseCheck::request(text, language);
    EXPECT_HAS_VALUE(request);
    if (!request)
        return {};
    // The caller says which route it expects, so a text that silently took the other one fails
    // here even when its diagnostics are right.
    EXPECT_EQ(ParseCheck::needsFile(*request), expectFile);
    std::optional<QString> file;
    if (ParseCheck::needsFile(*request)) {
        file = writeCodeFile(request->code);
        EXPECT_HAS_VALUE(file);
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(*file).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    const Result<JSONValue> reply = r.ask(QStringLiteral("parseCheck"), ParseCheck::arguments(*request, file));
    // The file has to outlive the question, so it is removed once ask() has returned, and before
    // the early return below, which would otherwise leave it behind.
    if (file) {
        QFile::remove(*file);
        EXPECT_FALSE(QFile::exists(*file));
    }
    EXPECT_HAS_VALUE(reply) << (reply.has_value() ? "" : reply.error().message.toStdString());
    if (!reply.has_value())
        return {};
    EXPECT_NE(reply->array(), nullptr) << reply->serialized().toStdString();
    // The issues are mapped against the original text, not the code sent to R, because the
    // expected lines and columns are the document's.
    return ParseCheck::diagnostics(ParseCheck::issues(*reply), text);
}

void expectDiagnostics(const QString &text, const QList<ParseCheck::Diagnostic> &got,
                       const QList<Expected> &expected)
{
    // A fatal check, since the loop indexes both lists with the same i. It leaves this helper, not
    // the calling test.
    ASSERT_EQ(got.size(), expected.size());
    const RLineIndex lines(text);
    for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].line, expected[i].line);
        EXPECT_EQ(got[i].message, expected[i].message);
        // Null, not empty: QString() says that no underline may be reported at all.
        if (expected[i].underlined.isNull()) {
            EXPECT_FALSE(got[i].underline.has_value());
            continue;
        }
        ASSERT_HAS_VALUE(got[i].underline);
        EXPECT_EQ(text.mid(got[i].underline->location, got[i].underline->length), expected[i].underlined);
        EXPECT_EQ(got[i].underline->location - lines.startOfLine(got[i].line - 1), expected[i].column);
    }
}

// Two broken chunks with prose and an unevaluated chunk between them. Neither the stray ")" nor
// "this is not R" may be reported, and the error in the first chunk must not hide the one in the
// last.
const QString rmarkdown = QStringLiteral("---\n"
                                         "title: \"Checks\"\n"
                                         "---\n"
                                         "\n"
                                         "```{r setup}\n"
                                         "x <- 1 +\n"
                                         "```\n"
                                         "\n"
                                         "Some prose ) that R never sees.\n"
                                         "\n"
                                         "```{r, eval=FALSE}\n"
                                         "this is not R\n"
                                         "```\n"
                                         "\n"
                                         "```{r}\n"
                                         "#| label: second\n"
                                         "y <- (2\n"
                                         "z <- 3\n"
                                         "```\n");

} // namespace

TEST(ParseCheck, RealRReportsOnTheDocumentsLinesAndColumns)
{
    QString crlfMarkdown = rmarkdown;
    crlfMarkdown.replace(u'\n', QStringLiteral("\r\n"));
    const QList<Expected> markdownExpected{
        {6, QStringLiteral("Unexpected end of input"), QStringLiteral("+"), 7},
        {18, QStringLiteral("Unexpected symbol"), QStringLiteral("z"), 0},
    };
    // Columns are UTF-16 units. In the "non-ASCII" case the emoji takes two, so b is at 11;
    // counting characters would give 10 and UTF-8 bytes 14.
    const QList<Case> cases{
        {"valid script", QStringLiteral("x <- 1\nf <- function(a) {\n  a + 1\n}\n"), RSourceLanguage::r, {}},
        {"CR LF", QStringLiteral("x <- 1\r\ny <- 2 3\r\nz <- 4\r\n"), RSourceLanguage::r,
         {{2, QStringLiteral("Unexpected numeric constant"), QStringLiteral("3"), 7}}},
        {"lone CR", QStringLiteral("x <- 1\ry <- 2\rz z\r"), RSourceLanguage::r,
         {{3, QStringLiteral("Unexpected symbol"), QStringLiteral("z"), 2}}},
        {"tabs", QStringLiteral("f <- function() {\n\tx\ty\n}\n"), RSourceLanguage::r,
         {{2, QStringLiteral("Unexpected symbol"), QStringLiteral("y"), 3}}},
        {"non-ASCII", QStringLiteral("a <- \"é😀\" b\n"), RSourceLanguage::r,
         {{1, QStringLiteral("Unexpected symbol"), QStringLiteral("b"), 11}}},
        {"unclosed bracket", QStringLiteral("x <- c(1,\n  2,\n"), RSourceLanguage::r,
         {{1, QStringLiteral("Unexpected end of input: \u201C(\u201D is not closed"), QStringLiteral("("), 6}}},
        {"unterminated string", QStringLiteral("x <- 1\ny <- \"abc\n"), RSourceLanguage::r,
         {{2, QStringLiteral("String is not closed"), QStringLiteral("\"abc"), 5}}},
        {"unterminated backtick", QStringLiteral("`a b <- 1\n"), RSourceLanguage::r,
         {{1, QStringLiteral("Backtick name is not closed"), QStringLiteral("`a b <- 1"), 0}}},
        {"unknown escape, reported without a position", QStringLiteral("x <- 1\ny <- \"\\q\"\nz <- 2\n"),
         RSourceLanguage::r,
         {{2, QStringLiteral("'\\q' is an unrecognized escape in character string starting \"\"\\q\""), QString()}}},
        {"stray closer", QStringLiteral("x <- 1\n  }\n"), RSourceLanguage::r,
         {{2, QStringLiteral("Unexpected '}'"), QStringLiteral("}"), 2}}},
        {"R Markdown", rmarkdown, RSourceLanguage::rMarkdown, markdownExpected},
        {"R Markdown with CR LF", crlfMarkdown, RSourceLanguage::rMarkdown, markdownExpected},
    };
    // One R answers the whole table, so each case after the first also runs in a session that has
    // already parsed other code.
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectDiagnostics(c.text, check(r, c.text, c.language), c.expected);
    }
}

TEST(ParseCheck, LongCodeTravelsThroughAPrivateFile)
{
    QString text;
    for (int i = 1; i <= 400; ++i)
        text += i == 350 ? QStringLiteral("résumé <- 1 1\r\n") : QStringLiteral("value%1 <- %1\r\n").arg(i);
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    expectDiagnostics(text, check(r, text, RSourceLanguage::r, true),
                      {{350, QStringLiteral("Unexpected numeric constant"), QStringLiteral("1"), 12}});
}
