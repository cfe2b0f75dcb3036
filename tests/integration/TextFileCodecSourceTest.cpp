/*
 * Writes a small R script for each pairing of encoding and line ending, has one R process source
 * them all, and compares the strings R ends up with against the originals. The codec first decodes
 * its own bytes again, so a mismatch inside it shows before R is involved. The commands for R are
 * gathered into one input text and sent at once, after the files are written and closed. R answers
 * with a RESULT line for each script, its two strings as hexadecimal UTF-8 bytes, so the check
 * doesn't depend on how R would print them.
 */
#include "Documents/TextFileCodec.h"
#include "R/RLiteral.h"

#include "TestSupport.h"
#include "ValueAssertions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// The call through which the editor sources a script.
QString sourceCall(const QString &path, TextFileEncoding encoding)
{
    // The path goes through RLiteral because the test's folder name holds quotes and a backslash,
    // which would end or change a plainly quoted R string.
    return QStringLiteral("source(") + RLiteral::string(path) + QStringLiteral(", encoding = ")
           + RLiteral::string(encoding.rName())
           + QLatin1Char(')');
}

struct Script {
    QString name;
    TextFileEncoding encoding;
    LineEnding ending;
    QString first;  // the string assigned to x
    QString second; // the string assigned to y
};

} // namespace

// Every encoding the codec writes, in every line ending, is read back by R's
// source() with the encoding name the editor passes, to the same characters.
TEST(TextFileCodecSource, RReadsWhatTheCodecWrote)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder name has spaces, a non-ASCII letter, double quotes and a backslash, so the path
    // itself is tested along with the contents.
    const QDir folder(dir.filePath(QString::fromUtf8("scripts \xC3\xBC \"q\" \\ x")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));

    // Includes a character beyond U+FFFF, which takes two QChar units and four UTF-8 bytes.
    const QString unicodeText = QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x94 \xE2\x9C\x93 \xF0\x9F\x98\x80 \xE4\xB8\xAD");
    // The euro sign, the curly quotes and the œ have bytes in Windows-1252 but none in Latin 1.
    const QString westernText = QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x98q\xE2\x80\x99 \xC5\x93 \xC3\xBF");
    // U+0090 has no Windows-1252 byte, so only Latin 1 reads this file.
    const QString latinText = QString::fromUtf8("caf\xC3\xA9 \xC3\xB1 \xC2\xBC \xC3\x97 \xC3\xBF ") + QChar(0x90);

    QList<Script> scripts;
    for (TextFileEncoding encoding : TextFileEncoding::allCases) {
        const QString text = encoding.isUnicode() ? unicodeText
                             : encoding == TextFileEncoding::windows1252 ? westernText
                                                                           : latinText;
        for (LineEnding ending : LineEnding::allCases) {
            scripts.append({encoding.rawValue() + QLatin1Char('-') + ending.rawValue(), encoding, ending, text,
                            QString::fromUtf8("second \xC3\xA9 line")});
        }
    }

    QString input;
    for (const Script &script : scripts) {
        const QString path = folder.filePath(script.name + QStringLiteral(".R"));
        // Both strings go in unescaped, so they must not hold a double quote or a backslash.
        const QString text = QStringLiteral("x <- \"%1\"\n# a comment\ny <- \"%2\"\n").arg(script.first, script.second);
        const std::optional<QByteArray> bytes = TextFileCodec::encode(text, script.encoding, script.ending);
        ASSERT_HAS_VALUE(bytes) << script.name.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*bytes);
        file.close();
        // What R reads must also be what we read back.
        ASSERT_EQ(TextFileCodec::decode(*bytes), (DecodedText{text, script.encoding, script.ending, std::nullopt}))
            << script.name.toStdString();

        // Scripts that differ only in line ending hold the same strings, so values left from the
        // one before could pass for this one's.
        input += QStringLiteral("x <- y <- NULL\n");
        input += sourceCall(path, script.encoding) + QLatin1Char('\n');
        input += QStringLiteral("cat(\"RESULT %1\", paste(charToRaw(enc2utf8(x)), collapse = \"\"), "
                                "paste(charToRaw(enc2utf8(y)), collapse = \"\"), \"\\n\")\n")
                     .arg(script.name);
    }
    input += QStringLiteral("quit(save = \"no\")\n");

    QProcess r;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL would override both variables set below.
    env.remove(QStringLiteral("LC_ALL"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_CTYPE"), QStringLiteral("C.UTF-8"));
    r.setProcessEnvironment(env);
    r.start(test::rExecutable(), {QStringLiteral("--vanilla"), QStringLiteral("--no-echo")});
    ASSERT_TRUE(r.waitForStarted(30000));
    r.write(input.toUtf8());
    r.closeWriteChannel();
    ASSERT_TRUE(test::waitUntil([&] { return r.state() == QProcess::NotRunning; }, 120000));
    const QString output = QString::fromUtf8(r.readAllStandardOutput());
    const QString errors = QString::fromUtf8(r.readAllStandardError());
    EXPECT_EQ(r.exitCode(), 0) << errors.toStdString();

    for (const Script &script : scripts) {
        SCOPED_TRACE(script.name.toStdString());
        // cat() puts a space between its arguments, the final newline included, hence the space
        // before \n. An é in a string appears here as c3a9.
        const QString expected = QStringLiteral("RESULT %1 %2 %3 \n")
                                     .arg(script.name, QString::fromLatin1(script.first.toUtf8().toHex()),
                                          QString::fromLatin1(script.second.toUtf8().toHex()));
        EXPECT_TRUE(output.contains(expected)) << "R printed:\n"
                                               << output.toStdString() << "\nR's errors:\n"
                                               << errors.toStdString();
    }
}
