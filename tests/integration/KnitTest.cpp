// Knitting on the real R: rmarkdown with the installed Pandoc (and stand-ins
// for it that find the disk full), and Quarto through a stand-in quarto
// command in a folder whose name holds a space.
#include "../Vesk/Panes/DocumentFixture.h"
#include "RunHelpers.h"
#include "ValueAssertions.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

using namespace vesk;
using test::DocumentFixture;
using test::settled;

namespace {

struct Knitting : DocumentFixture {
    QList<QUrl> browsed;

    explicit Knitting(Workspace::Tools tools = {}) : DocumentFixture(true, std::move(tools))
    {
        // Browse requests are seen here on their way to the workspace.
        RSession &session = workspace->session();
        session.setOnEvent([this, forward = session.onEvent()](const SessionEvent &event) {
            if (const auto *browse = event.get<SessionEvent::Browse>())
                browsed.append(browse->url);
            forward(event);
        });
        workspace->startR(false);
        EXPECT_TRUE(settled(*workspace));
    }
    ~Knitting() { workspace->shutDown(); }

    // Knits and waits for the knit's end.
    void knit(const std::shared_ptr<EditorDocument> &document)
    {
        workspace->knitting().knit(document);
        EXPECT_EQ(workspace->viewState().viewerActivity(), QStringLiteral("Knitting ") + document->title());
        EXPECT_TRUE(test::waitUntil([&] { return !workspace->viewState().viewerActivity(); }, 120000));
        EXPECT_TRUE(settled(*workspace));
    }
    QString knitMessage() const
    {
        if (!workspace->viewState().viewerProblem())
            return QString();
        const auto *failed = std::get_if<ViewerProblem::KnitFailed>(&workspace->viewState().viewerProblem()->value);
        return failed ? failed->message : QStringLiteral("(another problem)");
    }
};

} // namespace

TEST(Knit, RMarkdownRendersInTheSessionAndOpensTheReport)
{
    Knitting k;
    const QString report = k.write(QStringLiteral("my report/report.Rmd"),
                                   "---\ntitle: \"Small\"\noutput: html_document\n---\n\n"
                                   "```{r}\nx <- 1:10\nplot(x)\n```\n");
    const std::shared_ptr<EditorDocument> document = k.open(report);
    k.knit(document);
    const QString html = k.path(QStringLiteral("my report/report.html"));
    EXPECT_TRUE(QFileInfo(html).isFile());
    EXPECT_EQ(k.workspace->viewState().viewerProblem(), std::nullopt);
    ASSERT_EQ(k.browsed.size(), 1);
    EXPECT_EQ(QFileInfo(k.browsed[0].toLocalFile()).canonicalFilePath(), QFileInfo(html).canonicalFilePath());
    EXPECT_EQ(test::ask(*k.workspace, QStringLiteral("cat(exists(\"x\"))")), QStringLiteral("FALSE"))
        << "rendered in an environment of its own";

    // A failing chunk: R's message in the viewer.
    document->storeEditedText(document->text() + QStringLiteral("\n```{r}\nstop(\"the data went missing\")\n```\n"));
    k.knit(document);
    EXPECT_FALSE(document->needsSave()) << "saved before rendering";
    EXPECT_TRUE(k.knitMessage().contains(QStringLiteral("the data went missing"))) << k.knitMessage().toStdString();
    EXPECT_EQ(k.browsed.size(), 1);
}

namespace {

// The printed chunks of a rendered report, in order.
QStringList printedBlocks(const QString &htmlPath)
{
    QFile file(htmlPath);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no report)")};
    const QString html = QString::fromUtf8(file.readAll());
    static const QRegularExpression block(QStringLiteral("<pre><code>(.*?)</code></pre>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QStringList out;
    for (auto it = block.globalMatch(html); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// The console's printed text of its newest cell.
QString newestOutput(Workspace &workspace)
{
    workspace.console().flush();
    QString text;
    for (const ConsoleModel::Item &item : workspace.console().cells().last().items) {
        if (const auto *output = std::get_if<ConsoleModel::Item::Output>(&item.kind))
            text += output->text;
    }
    return text;
}

} // namespace

// R runs with colour for its console, which tibble (through cli and
// pillar) obeys, and at the console's width; a report holds what a plain R
// renders, at its width of 80 (a wide data frame breaks where it does),
// and the console keeps its colour and its width.
TEST(Knit, AReportPrintsWithoutTheConsolesColourAsAPlainRenderDoes)
{
    Knitting k;
    const QByteArray body = "---\ntitle: \"Tibble\"\noutput: html_document\n---\n\n"
                            "```{r}\nlibrary(tibble)\ntibble(a = 1:3, b = c(\"x\", \"y\", \"z\"))\n"
                            "cli::cli_alert_info(\"a {.val note}\")\n"
                            "as.data.frame(matrix(seq(1000001, by = 1234567, length.out = 48), nrow = 2))\n"
                            "getOption(\"width\")\n```\n";
    const std::shared_ptr<EditorDocument> document = k.open(k.write(QStringLiteral("colour/report.Rmd"), body));
    test::ask(*k.workspace, QStringLiteral("options(width = 150)"));
    const QString printTibble = QStringLiteral("print(tibble::tibble(a = 1:3))");
    test::ask(*k.workspace, printTibble);
    EXPECT_TRUE(newestOutput(*k.workspace).contains(QStringLiteral("\x1b["))) << "the console's print is coloured";

    k.knit(document);
    EXPECT_EQ(k.workspace->viewState().viewerProblem(), std::nullopt) << k.knitMessage().toStdString();
    QFile html(k.path(QStringLiteral("colour/report.html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_FALSE(html.readAll().contains('\x1b'));

    // The same report rendered by plain R, in a folder of its own.
    k.write(QStringLiteral("plain/report.Rmd"), body);
    QProcess plain;
    plain.setWorkingDirectory(k.path(QStringLiteral("plain")));
    const QString rscript = QFileInfo(test::rExecutable()).dir().filePath(QStringLiteral("Rscript"));
    plain.start(rscript, {QStringLiteral("--vanilla"), QStringLiteral("-e"),
                          QStringLiteral("rmarkdown::render('report.Rmd', quiet = TRUE)")});
    ASSERT_TRUE(plain.waitForFinished(120000));
    ASSERT_EQ(plain.exitCode(), 0) << plain.readAllStandardError().toStdString();
    const QStringList blocks = printedBlocks(k.path(QStringLiteral("colour/report.html")));
    EXPECT_EQ(blocks, printedBlocks(k.path(QStringLiteral("plain/report.html"))));
    const QString all = blocks.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("A tibble: 3"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("## [1] 80"))) << all.toStdString();
    // The data frame's 24 columns break into three blocks, each line of R's
    // no wider than 80 after knitr's "## ".
    EXPECT_EQ(all.count(QStringLiteral("##        V")), 3) << all.toStdString();
    for (const QString &line : all.split(u'\n'))
        EXPECT_LE(line.size(), 3 + 80) << line.toStdString();

    // The colour and the width come back for the console once the report
    // is done.
    test::ask(*k.workspace, printTibble);
    EXPECT_TRUE(newestOutput(*k.workspace).contains(QStringLiteral("\x1b[")));
    EXPECT_EQ(test::ask(*k.workspace, QStringLiteral("cat(getOption('width'))")), QStringLiteral("150"));
}

// A document's own S3 methods, for a generic of its own chunks (print)
// and for one a package calls (vctrs' format), work as rmarkdown::render()
// in a plain R has them; the document still sees the session's objects,
// and the session is left as it was. The console names the document.
TEST(Knit, ADocumentsOwnMethodsWorkAsInAPlainRenderAndTheSessionStaysAsItWas)
{
    Knitting k;
    const QByteArray methods =
        "---\ntitle: \"Methods\"\noutput: html_document\n---\n\n"
        "```{r}\nprint.myclass <- function(x, ...) cat(\"<myclass of\", unclass(x), \">\\n\")\n"
        "structure(7, class = \"myclass\")\nlibrary(vctrs)\n"
        "latlon <- function(lat, lon) new_rcrd(list(lat = lat, lon = lon), class = \"earth_latlon\")\n"
        "format.earth_latlon <- function(x, ...) paste0(field(x, \"lat\"), \"N \", field(x, \"lon\"), \"E\")\n"
        "latlon(51.4, -2.4)\n```\n";
    const std::shared_ptr<EditorDocument> document =
        k.open(k.write(QStringLiteral("methods/methods.Rmd"), methods + "\n```{r}\nexists(\"sessionThing\")\n```\n"));
    test::ask(*k.workspace, QStringLiteral("sessionThing <- 41"));
    k.knit(document);
    EXPECT_EQ(k.workspace->viewState().viewerProblem(), std::nullopt) << k.knitMessage().toStdString();

    k.write(QStringLiteral("plain/methods.Rmd"), methods);
    QProcess plain;
    plain.setWorkingDirectory(k.path(QStringLiteral("plain")));
    plain.start(test::rExecutable(), {QStringLiteral("--vanilla"), QStringLiteral("--quiet"), QStringLiteral("-e"),
                                      QStringLiteral("rmarkdown::render('methods.Rmd', quiet = TRUE)")});
    ASSERT_TRUE(plain.waitForFinished(120000));
    ASSERT_EQ(plain.exitCode(), 0) << plain.readAllStandardError().toStdString();
    const QStringList knitted = printedBlocks(k.path(QStringLiteral("methods/methods.html")));
    const QStringList rendered = printedBlocks(k.path(QStringLiteral("plain/methods.html")));
    ASSERT_EQ(knitted.size(), rendered.size() + 1) << knitted.join(u'\n').toStdString();
    EXPECT_EQ(knitted.first(rendered.size()), rendered);
    EXPECT_TRUE(rendered.join(u'\n').contains(QStringLiteral("## &lt;myclass of 7 &gt;")));
    EXPECT_TRUE(rendered.join(u'\n').contains(QStringLiteral("51.4N -2.4E")));
    EXPECT_EQ(knitted.last(), QStringLiteral("## [1] TRUE")) << "the session's objects are seen";

    EXPECT_EQ(test::ask(*k.workspace, QStringLiteral("cat(exists('print.myclass'), 'package:vctrs' %in% search())")),
              QStringLiteral("FALSE FALSE"));

    // The knit's cell: the document's name, no code and no path.
    const QList<ConsoleModel::Cell> &cells = k.workspace->console().cells();
    const auto knitCell = std::find_if(cells.begin(), cells.end(), [](const ConsoleModel::Cell &cell) {
        return cell.title == QStringLiteral("Knit methods.Rmd");
    });
    ASSERT_NE(knitCell, cells.end());
    EXPECT_EQ(knitCell->code, std::nullopt);
    const QString shown = k.workspace->console().transcript(*knitCell);
    EXPECT_FALSE(shown.contains(k.path(QStringLiteral("methods")))) << shown.toStdString();
    EXPECT_FALSE(QDir(k.path(QStringLiteral("methods"))).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                     .join(u' ').contains(QStringLiteral("knit")))
        << "no folder of the render is left";
}

// A knit draws as a fresh R draws: R's palette, par() and device option,
// not the console's plot theme or the user's palette, as
// `Rscript -e 'rmarkdown::render(…)'` of a copy prints them. A document in
// a subfolder reading ../data leaves nothing beside it but its report.
TEST(Knit, AKnitStartsFromRsGraphicsDefaultsAndLeavesOnlyItsReport)
{
    Knitting k;
    const QByteArray data = "a,b\n1,2\n3,4\n";
    const QByteArray body = "---\ntitle: \"Defaults\"\noutput: html_document\n---\n\n"
                            "```{r}\nx <- read.csv(\"../data/x.csv\")\nsum(x$b)\npalette()\npar(\"fg\")\n"
                            "print(getOption(\"device\"))\nplot(x)\n```\n";
    k.write(QStringLiteral("data/x.csv"), data);
    const std::shared_ptr<EditorDocument> document = k.open(k.write(QStringLiteral("reports/doc.Rmd"), body));
    // The console's graphics: its theme's par() on its capture device, and
    // a palette of the user's.
    test::ask(*k.workspace, QStringLiteral("plot(1:3); palette(c('red', 'blue'))"));
    EXPECT_EQ(test::ask(*k.workspace, QStringLiteral("cat(par('fg'), palette())")), QStringLiteral("gray30 red blue"));

    k.knit(document);
    EXPECT_EQ(k.workspace->viewState().viewerProblem(), std::nullopt) << k.knitMessage().toStdString();
    QStringList left = QDir(k.path(QStringLiteral("reports"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, QStringList({QStringLiteral("doc.Rmd"), QStringLiteral("doc.html")}));

    k.write(QStringLiteral("plain/data/x.csv"), data);
    k.write(QStringLiteral("plain/reports/doc.Rmd"), body);
    QProcess plain;
    plain.setWorkingDirectory(k.path(QStringLiteral("plain/reports")));
    const QString rscript = QFileInfo(test::rExecutable()).dir().filePath(QStringLiteral("Rscript"));
    plain.start(rscript, {QStringLiteral("-e"), QStringLiteral("rmarkdown::render('doc.Rmd', quiet = TRUE)")});
    ASSERT_TRUE(plain.waitForFinished(120000));
    ASSERT_EQ(plain.exitCode(), 0) << plain.readAllStandardError().toStdString();
    // A function prints the address of its compiled code, which differs
    // from one R to another.
    const auto withoutAddresses = [](QStringList blocks) {
        static const QRegularExpression address(QStringLiteral("&lt;bytecode: 0x[0-9a-f]+&gt;"));
        for (QString &block : blocks)
            block.replace(address, QStringLiteral("<bytecode>"));
        return blocks;
    };
    const QStringList knitted = withoutAddresses(printedBlocks(k.path(QStringLiteral("reports/doc.html"))));
    EXPECT_EQ(knitted, withoutAddresses(printedBlocks(k.path(QStringLiteral("plain/reports/doc.html")))));
    const QString all = knitted.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("## [1] 6"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("## [1] &quot;black&quot;   &quot;#DF536B&quot;"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("## [1] &quot;black&quot;\n"))) << all.toStdString();

    EXPECT_EQ(test::ask(*k.workspace, QStringLiteral("cat(par('fg'), palette())")), QStringLiteral("gray30 red blue"))
        << "the console's graphics stay as they were";
}

namespace {

// Sets R's limit on the size of the files it writes; its writes past it
// then fail (SIGXFSZ ignored) as on a full disk.
void limitFileSize(Workspace &workspace, rlim_t bytes)
{
    const pid_t pid = pid_t(test::ask(workspace, QStringLiteral("cat(Sys.getpid())")).toLongLong());
    const rlimit limit{bytes, RLIM_INFINITY};
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &limit, nullptr), 0) << std::strerror(errno);
}

} // namespace

// A stand-in quarto renders into the folder it is given (--output-dir);
// the report moves beside the document only when it was written in full:
// a failed Quarto, or one whose write failed (a cut report, whatever its
// status), keeps the report there was and fails in the viewer.
TEST(Knit, QuartoRendersBesideTheDocumentAndKeepsTheOldReportWhenCutShort)
{
    QTemporaryDir tools;
    const QString quarto = test::writeShellScript(
        tools.filePath(QStringLiteral("quarto tools/bin/quarto")),
        "[ \"$1\" = render ] && [ \"$3\" = --output-dir ] || exit 2\n"
        "name=$(basename \"${2%.*}\")\n"
        "case \"$name\" in\n"
        "*fail*) echo 'ERROR: it failed' >&2; exit 1;;\n"
        "*cut*) printf '<html><body>the start' > \"$4/$name.html\"\n"
        "       echo \"ERROR: $4/$name.html: No space left on device (os error 28)\" >&2; exit $(cat \"${2%.*}.status\");;\n"
        "*) mkdir \"$4/${name}_files\"; echo 'figure' > \"$4/${name}_files/f.png\"\n"
        "   echo \"<html>$(cat \"$2\")</html>\" > \"$4/$name.html\"; echo \"Output created: $name.html\";;\n"
        "esac\n");
    Workspace::Tools located;
    located.quarto = [quarto] { return std::optional<QString>(quarto); };
    Knitting k(located);

    const std::shared_ptr<EditorDocument> good = k.open(k.write(QStringLiteral("q/it works.qmd"), "# Q\n"));
    k.knit(good);
    EXPECT_EQ(k.workspace->viewState().viewerProblem(), std::nullopt) << k.knitMessage().toStdString();
    const QString html = k.path(QStringLiteral("q/it works.html"));
    EXPECT_EQ(test::fileBytes(html), "<html># Q</html>\n");
    EXPECT_EQ(test::fileBytes(k.path(QStringLiteral("q/it works_files/f.png"))), "figure\n");
    ASSERT_EQ(k.browsed.size(), 1);
    EXPECT_EQ(QFileInfo(k.browsed[0].toLocalFile()).canonicalFilePath(), QFileInfo(html).canonicalFilePath());
    EXPECT_TRUE(newestOutput(*k.workspace).contains(QStringLiteral("Output created: it works.html")))
        << "Quarto's messages show in the console";

    const std::shared_ptr<EditorDocument> bad = k.open(k.write(QStringLiteral("q/will fail.qmd"), "# Q\n"));
    k.knit(bad);
    EXPECT_EQ(k.knitMessage(), QStringLiteral("Quarto stopped with exit status 1. Its messages are above."));
    EXPECT_EQ(k.browsed.size(), 1);

    for (const char *status : {"1", "0"}) {
        SCOPED_TRACE(std::string("Quarto's status ") + status);
        k.write(QStringLiteral("q/cut.status"), status);
        k.write(QStringLiteral("q/cut.html"), "the good report");
        const std::shared_ptr<EditorDocument> cut = k.open(k.write(QStringLiteral("q/cut.qmd"), "# Q\n"));
        k.knit(cut);
        EXPECT_TRUE(k.knitMessage().startsWith(QStringLiteral("The report could not be written in full (ERROR: ")))
            << k.knitMessage().toStdString();
        EXPECT_TRUE(k.knitMessage().endsWith(QStringLiteral("No space left on device (os error 28)). The previous "
                                                            "report is kept.")))
            << k.knitMessage().toStdString();
        EXPECT_FALSE(k.knitMessage().contains(QStringLiteral("-knit-"))) << "named where the report goes";
        EXPECT_EQ(test::fileBytes(k.path(QStringLiteral("q/cut.html"))), "the good report");
        ASSERT_TRUE(k.workspace->lastRun());
        EXPECT_EQ(k.workspace->lastRun()->outcome, LastRun::Outcome::failed);
        EXPECT_EQ(k.browsed.size(), 1);
    }
    EXPECT_FALSE(QDir(k.path(QStringLiteral("q"))).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                     .join(u' ').contains(QStringLiteral("knit")))
        << "no folder of the render is left";
}

// A knit whose writes fail part way (the disk filled up under R, then had
// room for Pandoc, which made a report of what was left) and one whose
// Pandoc fails after writing part of the report: both keep the report
// there was, and fail in the viewer and the toolbar.
TEST(Knit, AReportThatCouldNotBeWrittenInFullLeavesThePreviousOne)
{
    const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    ASSERT_FALSE(pandoc.isEmpty());
    QTemporaryDir tools;
    // Pandoc has room again: the limit is R's alone.
    const QString roomy = QFileInfo(test::writeShellScript(tools.filePath(QStringLiteral("roomy/pandoc")),
                                                           "ulimit -f unlimited\nexec '" + pandoc.toUtf8() + "' \"$@\"\n"))
                              .absolutePath();
    // Pandoc writes the start of the report, then finds the disk full.
    const QString cut = QFileInfo(test::writeShellScript(
                                      tools.filePath(QStringLiteral("cut/pandoc")),
                                      "out=''\nprev=''\nfor a in \"$@\"; do [ \"$prev\" = --output ] && out=\"$a\"; "
                                      "prev=\"$a\"; done\n"
                                      "[ -z \"$out\" ] && exec '" + pandoc.toUtf8() + "' \"$@\"\n"
                                      "printf '<html><body>the start' > \"$out\"\n"
                                      "echo \"pandoc: $out: hPutBuf: resource exhausted (No space left on device)\" >&2\n"
                                      "exit 1\n"))
                            .absolutePath();
    qputenv("RSTUDIO_PANDOC", QFile::encodeName(roomy));
    Knitting k;
    qunsetenv("RSTUDIO_PANDOC");
    const QString html = k.path(QStringLiteral("full/report.html"));
    const std::shared_ptr<EditorDocument> document =
        k.open(k.write(QStringLiteral("full/report.Rmd"), "---\ntitle: \"Report\"\n---\n\n```{r}\n1:3000\n```\n"));
    k.knit(document);
    ASSERT_EQ(k.workspace->viewState().viewerProblem(), std::nullopt) << k.knitMessage().toStdString();
    const QByteArray good = test::fileBytes(html);
    ASSERT_GT(good.size(), 100000);

    struct Case {
        const char *name;
        QString pandoc;
        rlim_t limit;
        QString says;
    };
    for (const Case &c : {Case{"R's writes fail", roomy, 30000, QStringLiteral("could not be written in full")},
                          Case{"Pandoc's write fails", cut, RLIM_INFINITY, QStringLiteral("pandoc document conversion failed")}}) {
        SCOPED_TRACE(c.name);
        test::ask(*k.workspace, QStringLiteral("Sys.setenv(RSTUDIO_PANDOC = '%1')").arg(c.pandoc));
        limitFileSize(*k.workspace, c.limit);
        document->storeEditedText(document->text() + QStringLiteral("\nMore words.\n"));
        k.knit(document);
        ASSERT_HAS_VALUE(k.workspace->lastRun());
        EXPECT_EQ(k.workspace->lastRun()->outcome, LastRun::Outcome::failed);
        limitFileSize(*k.workspace, RLIM_INFINITY);
        EXPECT_TRUE(k.knitMessage().contains(c.says)) << k.knitMessage().toStdString();
        EXPECT_TRUE(test::fileBytes(html) == good) << "the report there was is kept";
        EXPECT_EQ(QDir(k.path(QStringLiteral("full")))
                      .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase),
                  (QStringList{"report.html", "report.Rmd"}));
        EXPECT_EQ(k.browsed.size(), 1) << "nothing new is opened";
    }
    std::signal(SIGXFSZ, ignored);
}
