/*
 * Collects R source texts for tests to run over. build walks the R folders for .R files, then has
 * Rscript dump two namespaces into a temporary folder and reads them back before that folder is
 * deleted. Problems with the dumps are recorded as test failures without stopping the build.
 */
#include "RCorpus.h"

#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk::test {

namespace {

// An unreadable file gives an empty text. CR LF is replaced before lone CR, as the other order
// would turn each CR LF into two breaks.
QString readNormalized(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QList<RCorpusText> build()
{
    QList<RCorpusText> corpus;
    QSet<QString> seen;
    QStringList roots = {"/usr/lib/R", "/usr/share/R", "/usr/lib/R/site-library", "/usr/lib/R/library"};
    roots += QString::fromLocal8Bit(qgetenv("VESK_TEST_R_CORPUS")).split(u':', Qt::SkipEmptyParts);
    for (const QString &root : roots) {
        QDirIterator it(root, {"*.R"}, QDir::Files, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString canonical = QFileInfo(path).canonicalFilePath();
            // The roots overlap and links are followed, so one file can turn up under several
            // paths.
            if (seen.contains(canonical))
                continue;
            seen.insert(canonical);
            corpus.append({path, readNormalized(path)});
        }
    }

    QTemporaryDir dir;
    const QString rscript = QFileInfo(rExecutable()).absolutePath() + "/Rscript";
    QProcess r;
    // The output files are matched by position: the first argument receives base, the second
    // stats.
    const QString code = QStringLiteral(
        "a <- commandArgs(TRUE); for (i in 1:2) { e <- asNamespace(c('base', 'stats')[i]); "
        "suppressWarnings(dump(ls(e, all.names = TRUE), file = a[i], envir = e)) }");
    r.start(rscript, {"--vanilla", "-e", code, dir.filePath("base.R"), dir.filePath("stats.R")});
    if (!r.waitForFinished(120000) || r.exitCode() != 0)
        ADD_FAILURE() << "Rscript failed: " << r.readAllStandardError().toStdString();
    for (const QString &name : {QStringLiteral("base.R"), QStringLiteral("stats.R")}) {
        const QString text = readNormalized(dir.filePath(name));
        if (text.size() < 100000)
            ADD_FAILURE() << "the dump of " << name.toStdString() << " is too small";
        corpus.append({"dump of " + name, text});
    }
    return corpus;
}

} // namespace

const QList<RCorpusText> &rCorpus()
{
    // Built on first use, so failures in build show up in whichever test asks first.
    static const QList<RCorpusText> corpus = build();
    return corpus;
}

} // namespace vesk::test
