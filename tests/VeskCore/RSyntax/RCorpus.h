#pragma once

#include <QList>
#include <QString>

namespace vesk::test {

struct RCorpusText {
    QString name;
    QString text;
};

// Real R code from the installed R: the .R files that R and its packages
// ship, and the deparsed base and stats namespaces (dumped by Rscript).
// Built once per test binary; line breaks normalized to LF. It grows with
// what the machine has installed, so a test over it judges each file, never
// a count. VESK_TEST_R_CORPUS adds folders (separated by ':') to walk, such
// as packages unpacked from their .deb files.
const QList<RCorpusText> &rCorpus();

// Token kind of every code unit (-1 where no token covers it).
QList<qint8> kindsPerUnit(qsizetype length, const auto &tokens)
{
    QList<qint8> kinds(length, -1);
    for (const auto &token : tokens)
        for (qint64 i = token.location; i < token.location + token.length; ++i)
            kinds[i] = qint8(token.kind);
    return kinds;
}

} // namespace vesk::test
