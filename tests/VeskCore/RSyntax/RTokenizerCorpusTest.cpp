/*
 * Lexes a corpus of R files in three ways, as a whole, line by line with a carried state, and
 * through the source model, and demands the same token kind at each UTF-16 unit. Each file is
 * compared twice, as it is and with its line feeds turned into CR LF. Agreement shows that the
 * state handed from line to line holds what the next line needs.
 */
#include "RCorpus.h"

#include "RSyntax/RLineIndex.h"
#include "RSyntax/RSourceModel.h"
#include "RSyntax/RTokenizer.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// As the editor's source model lexes it.
QList<RToken> byModel(const QString &text)
{
    RSourceModel model;
    model.reset(text);
    QList<RToken> tokens;
    model.relex(text, [&](qint64, TextRange, const QList<RToken> &line) { tokens += line; });
    return tokens;
}

QList<RToken> byLines(const QString &text)
{
    // One state object goes through all the calls, and each scan leaves in it what the next line
    // starts from. The lines must therefore be scanned in order.
    const RLineIndex index(text);
    const char16_t *units = QStringView(text).utf16();
    QList<RToken> tokens;
    RTokenizer::State state = RTokenizer::State::initial();
    for (qint64 line = 0; line < index.lineCount(); ++line) {
        const TextRange range = index.rangeOfLine(line, true);
        // The pointer is moved to the line, so the bounds count from the line's start; the fourth
        // argument turns token positions back into offsets in the text.
        RTokenizer::scan(units + range.location, 0, range.length, range.location, state, tokens);
    }
    return tokens;
}

// Where the two scans first disagree, with the line for the message.
void expectSameKinds(const QString &name, const QString &text)
{
    // Kinds are compared per unit because the token lists differ by design: a string over two
    // lines is one token in the whole scan but two in the others.
    const QList<qint8> whole = test::kindsPerUnit(text.size(), RTokenizer::tokenize(text));
    const QList<qint8> lines = test::kindsPerUnit(text.size(), byLines(text));
    const QList<qint8> model = test::kindsPerUnit(text.size(), byModel(text));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (whole[i] != lines[i] || whole[i] != model[i]) {
            const RLineIndex index(text);
            const qint64 line = index.lineContaining(i);
            ADD_FAILURE() << name.toStdString() << " line " << line + 1 << " offset " << i << ": whole "
                          << int(whole[i]) << ", by lines " << int(lines[i]) << ", by the model "
                          << int(model[i]) << "\n"
                          << text.mid(index.startOfLine(line), 200).toStdString();
            // The first difference is enough, since one wrong state can upset everything after it.
            return;
        }
    }
}

} // namespace

TEST(RTokenizerCorpus, LineByLineScanMatchesWholeTextScan)
{
    const auto &corpus = test::rCorpus();
    // Together with the unit count at the end, this keeps the test from passing on a missing or
    // nearly empty corpus.
    ASSERT_GT(corpus.size(), 100);
    qint64 units = 0;
    for (const test::RCorpusText &file : corpus) {
        expectSameKinds(file.name, file.text);
        QString crlf = file.text;
        crlf.replace(u'\n', QStringLiteral("\r\n"));
        expectSameKinds(file.name + " (CR LF)", crlf);
        // Only the original text is counted, not its CR LF copy.
        units += file.text.size();
    }
    EXPECT_GT(units, 2'000'000);
}
