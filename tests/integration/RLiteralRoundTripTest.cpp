/*
 * Checks that literals written for R read back in a real R as the same type and the same bytes.
 * Each test gathers probes, one Rscript run prints a line for each of them, and the lines are
 * matched to the probes by position, so a probe must print exactly one line. A line is the type, a
 * space and the value in hex, which keeps R's own rounding and quoting out of the comparison.
 */
#include "R/RArgument.h"
#include "R/RLiteral.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using vesk::RArgument;
namespace RLiteral = vesk::RLiteral;

namespace {

struct Probe {
    QString name;
    // An R expression built from our literal; R prints one line for it.
    QString expression;
    // Written as describe() prints it: the string hello gives "character 68656c6c6f", and the
    // integer 5 gives "integer 35", the code of its digit.
    QString expected;
};

QString hexBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Sixteen digits, padded with zeros, highest byte first, to agree with writeBin(endian = 'big'):
// 1.0 gives 3ff0000000000000, and 5e-324 gives fifteen zeros and a 1.
QString doubleBytes(double value)
{
    return QStringLiteral("%1").arg(std::bit_cast<std::uint64_t>(value), 16, 16, QLatin1Char('0'));
}

// What R should hold: the text's UTF-8 without U+0000.
QString expectedText(const QString &text)
{
    QString kept = text;
    kept.remove(QChar(0));
    return QStringLiteral("character ") + hexBytes(kept.toUtf8());
}

// Runs the probes through one Rscript and returns its lines.
QStringList runR(const QList<Probe> &probes)
{
    QTemporaryFile script(QDir::temp().filePath(QStringLiteral("vesk-literal-XXXXXX.R")));
    EXPECT_TRUE(script.open());
    // Hex output also keeps a line break inside a string from splitting its line. Integers and
    // logicals fall to the last branch, which prints the bytes of their text, so TRUE becomes
    // 54525545.
    QByteArray code = "describe <- function(x) {\n"
                      "  bytes <- if (is.character(x)) charToRaw(enc2utf8(x))\n"
                      "           else if (is.double(x)) writeBin(x, raw(), size = 8, endian = 'big')\n"
                      "           else charToRaw(as.character(x))\n"
                      "  cat(typeof(x), ' ', paste(as.character(bytes), collapse = ''), '\\n', sep = '')\n"
                      "}\n";
    for (const Probe &probe : probes)
        code += "describe(" + probe.expression.toUtf8() + ")\n";
    script.write(code);
    // Rscript reads the file by name while it is still open here, so buffered text must be written
    // out first.
    script.flush();

    const QString rscript = QFileInfo(vesk::test::rExecutable()).dir().filePath(QStringLiteral("Rscript"));
    QProcess r;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // R parses the script in the locale's encoding, so without UTF-8 the non-ASCII probes could be
    // read as other characters.
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    r.setProcessEnvironment(environment);
    r.start(rscript, {QStringLiteral("--vanilla"), script.fileName()});
    EXPECT_TRUE(r.waitForFinished(120000));
    EXPECT_EQ(r.exitCode(), 0) << r.readAllStandardError().toStdString();
    QStringList lines = QString::fromUtf8(r.readAllStandardOutput()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void expectRoundTrip(const QList<Probe> &probes)
{
    const QStringList lines = runR(probes);
    // The counts are compared first because a missing or extra line would pair the rest with the
    // wrong probes.
    ASSERT_EQ(lines.size(), probes.size());
    for (qsizetype i = 0; i < probes.size(); ++i) {
        SCOPED_TRACE(probes[i].name.toStdString() + ": " + probes[i].expression.toStdString());
        EXPECT_EQ(lines[i].toStdString(), probes[i].expected.toStdString());
    }
}

} // namespace

TEST(RLiteralRoundTrip, StringsReadBackUnchanged)
{
    QString allControls;
    for (char16_t c = 1; c < 0x20; ++c)
        allControls += QChar(c);
    allControls += QChar(0x7f);
    const QList<std::pair<const char *, QString>> texts = {
        {"plain", QStringLiteral("hello")},
        {"empty", QString()},
        {"quotes", QStringLiteral("say \"hi\" and 'bye' `x`")},
        {"backslashes", QStringLiteral("C:\\path\\n\\\\x01")},
        {"line ends and TAB", QStringLiteral("a\nb\r\nc\td")},
        {"every C0 control and DEL", allControls},
        {"control before hex digits", QStringLiteral("\x01" "ab\x1b" "f9")},
        {"U+0000 dropped", QString::fromUtf16(u"a\u0000b\u0000", 4)},
        {"non-ASCII", QStringLiteral("\u00e9\u00df \u20ac \u4e2d\u6587 \U0001F600 \u0085\u2028\ufeff")},
        {"R escapes left alone", QStringLiteral("\\u00e9 %s %% $x")},
    };
    QList<Probe> probes;
    for (const auto &[name, text] : texts)
        probes.append({QLatin1String(name), RLiteral::string(text), expectedText(text)});
    // Backquoted names read back as the same symbol.
    for (const char *name : {"a b", "a`b", "a\\b", "TRUE", "..1", "1a", "caf\xc3\xa9", "x"}) {
        const QString text = QString::fromUtf8(name);
        probes.append({QStringLiteral("name ") + text,
                       QStringLiteral("as.character(quote(%1))").arg(RLiteral::name(text)), expectedText(text)});
    }
    expectRoundTrip(probes);
}

TEST(RLiteralRoundTrip, NumbersReadBackUnchanged)
{
    QList<Probe> probes;
    const auto integer = [&](qint64 value) {
        // R's integers run from -2147483647 to 2147483647, as the lowest 32-bit value stands for
        // NA; -2147483648 must therefore arrive as a double.
        const bool small = value > -2147483648LL && value < 2147483648LL;
        probes.append({QStringLiteral("int %1").arg(value), RArgument(value).literal(),
                       small ? QStringLiteral("integer ") + hexBytes(QByteArray::number(value))
                             : QStringLiteral("double ") + doubleBytes(double(value))});
    };
    // 9007199254740993 is 2^53 + 1, which no double holds: both sides must round it to
    // 9007199254740992.
    for (qint64 value : {qint64(0), qint64(5), qint64(-7), qint64(2147483647), qint64(-2147483647),
                         qint64(2147483648LL), qint64(-2147483648LL), qint64(9007199254740993LL),
                         std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()})
        integer(value);
    for (double value : {0.1, 1.0, 1e20, 2.5, -0.5, 1.0 / 3, 2147483648.0, 123456789.123456789, 1e-300, 5e-324,
                         2.2250738585072014e-308, std::numeric_limits<double>::max(), 6.02214076e23,
                         std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        probes.append({QStringLiteral("double %1").arg(value), RArgument(value).literal(),
                       QStringLiteral("double ") + doubleBytes(value)});
    // R's NaN and NA are both IEEE NaNs; identical() tells them apart.
    probes.append({QStringLiteral("NaN"),
                   QStringLiteral("identical(%1, NaN)").arg(RArgument(std::nan("")).literal()),
                   QStringLiteral("logical ") + hexBytes("TRUE")});
    expectRoundTrip(probes);
}
