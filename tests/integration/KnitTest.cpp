// Knitting on the real R: rmarkdown with the installed Pandoc, and Quarto
// through a stand-in quarto command in a folder whose name holds a space.
#include "../Vesk/Panes/DocumentFixture.h"
#include "RunHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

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

TEST(Knit, QuartoGoesToTheQuartoCommand)
{
    QTemporaryDir tools;
    const QString quarto = test::writeShellScript(tools.filePath(QStringLiteral("quarto tools/bin/quarto")),
                                "[ \"$1\" = render ] || exit 2\n"
                                "case \"$2\" in *fail*) echo 'ERROR: it failed' >&2; exit 1;; esac\n"
                                "echo '<html></html>' > \"${2%.*}.html\"\n");
    Workspace::Tools located;
    located.quarto = [quarto] { return std::optional<QString>(quarto); };
    Knitting k(located);

    const std::shared_ptr<EditorDocument> good = k.open(k.write(QStringLiteral("q/it works.qmd"), "# Q\n"));
    k.knit(good);
    EXPECT_EQ(k.workspace->viewState().viewerProblem(), std::nullopt);
    const QString html = k.path(QStringLiteral("q/it works.html"));
    EXPECT_TRUE(QFileInfo(html).isFile());
    ASSERT_EQ(k.browsed.size(), 1);
    EXPECT_EQ(k.browsed[0], QUrl::fromLocalFile(html));

    const std::shared_ptr<EditorDocument> bad = k.open(k.write(QStringLiteral("q/will fail.qmd"), "# Q\n"));
    k.knit(bad);
    EXPECT_EQ(k.knitMessage(), QStringLiteral("Quarto stopped with exit status 1. Its messages are above."));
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
// pillar) obeys; a report holds what a plain R renders, and the console
// keeps its colour.
TEST(Knit, AReportPrintsWithoutTheConsolesColourAsAPlainRenderDoes)
{
    Knitting k;
    const QByteArray body = "---\ntitle: \"Tibble\"\noutput: html_document\n---\n\n"
                            "```{r}\nlibrary(tibble)\ntibble(a = 1:3, b = c(\"x\", \"y\", \"z\"))\n"
                            "cli::cli_alert_info(\"a {.val note}\")\n```\n";
    const std::shared_ptr<EditorDocument> document = k.open(k.write(QStringLiteral("colour/report.Rmd"), body));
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
    plain.start(test::rExecutable(), {QStringLiteral("--vanilla"), QStringLiteral("--quiet"), QStringLiteral("-e"),
                                      QStringLiteral("rmarkdown::render('report.Rmd', quiet = TRUE)")});
    ASSERT_TRUE(plain.waitForFinished(120000));
    ASSERT_EQ(plain.exitCode(), 0) << plain.readAllStandardError().toStdString();
    const QStringList blocks = printedBlocks(k.path(QStringLiteral("colour/report.html")));
    EXPECT_EQ(blocks, printedBlocks(k.path(QStringLiteral("plain/report.html"))));
    EXPECT_TRUE(blocks.join(u'\n').contains(QStringLiteral("A tibble: 3"))) << blocks.join(u'\n').toStdString();

    // The colour comes back for the console once the report is done.
    test::ask(*k.workspace, printTibble);
    EXPECT_TRUE(newestOutput(*k.workspace).contains(QStringLiteral("\x1b[")));
}
