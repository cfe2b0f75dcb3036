#include "App/KnitRunner.h"

#include "App/ProposalReview.h"
#include "App/WorkspaceViewState.h"
#include "GuardedContinuation.h"

#include "PathText.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "PrivateFile.h"
#include "R/RLiteral.h"
#include "Support/AssignProperty.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>

#include <algorithm>

namespace vesk {

namespace {

QString extensionOf(const QString &path)
{
    const QString name = PathText::lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// The last three non-empty lines of a tool's output.
QString lastLines(const QString &output)
{
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.mid(std::max<qsizetype>(0, lines.size() - 3)).join(QLatin1Char('\n'));
}

QString sentence(QString text)
{
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

} // namespace

KnitRunner::KnitRunner(DocumentStore &documents, ProposalReview &proposals, WorkspaceViewState &view, Run run,
                       Tools tools, QObject *parent)
    : QObject(parent), m_documents(documents), m_proposals(proposals), m_view(view), m_run(std::move(run)),
      m_tools(std::move(tools))
{
}

void KnitRunner::setPendingKnit(const std::shared_ptr<EditorDocument> &document)
{
    assignProperty(this, m_pendingKnit, document, &KnitRunner::pendingKnitChanged);
}

const QUrl &KnitRunner::pandocInstallationPage()
{
    static const QUrl page(QStringLiteral("https://pandoc.org/installing.html"));
    return page;
}

void KnitRunner::knit(const std::shared_ptr<EditorDocument> &document)
{
    if (!document || m_proposals.waitsForReview(*document, QStringLiteral("knitting the document")))
        return;
    // needsSave rather than a text comparison: a report whose file was
    // deleted is written again before R renders it.
    if (!document->url() || document->needsSave()) {
        m_documents.save(*document, false, guarded(this, [this, document](bool saved) {
            if (saved)
                knitSaved(document);
        }));
        return;
    }
    knitSaved(document);
}

void KnitRunner::knitSaved(const std::shared_ptr<EditorDocument> &document)
{
    if (!document->url())
        return;

    const QString path = document->path();
    const QString file = RLiteral::string(path);
    QString code;
    const std::optional<QString> quarto = extensionOf(path).toLower() == QLatin1String("qmd")
                                              ? m_tools.quarto()
                                              : std::nullopt;
    // R runs with a colour count for its console, which packages that
    // colour their printing (cli, crayon, pillar) obey; a report renders
    // without colour, as it does in a plain R.
    if (quarto) {
        // The kernel renders into a folder beside the document and puts the
        // report in place only when Quarto wrote it in full.
        code = QStringLiteral(".vesk$knitQuarto(") + file + QStringLiteral(", ") + RLiteral::string(*quarto)
               + QLatin1Char(')');
    } else {
        if (!m_tools.pandocDirectory()) {
            setPendingKnit(document);
            m_view.setViewerProblem(ViewerProblem{ViewerProblem::PandocMissing{}});
            m_view.setInspectorTab(InspectorTab::Viewer);
            m_view.setShowInspector(true);
            return;
        }
        // The kernel renders as rmarkdown::render(P, quiet = TRUE) would at
        // R's prompt, in a fork that sees the session's objects and leaves
        // the session as it was, and opens the report with browseURL().
        code = QStringLiteral(".vesk$knit(") + file + QLatin1Char(')');
    }

    setPendingKnit(nullptr);
    m_view.setViewerProblem(std::nullopt);
    m_view.setViewerActivity(QStringLiteral("Knitting ") + document->title());
    m_view.setInspectorTab(InspectorTab::Viewer);
    m_view.setShowInspector(true);
    // The console names the document it knits, not the code that knits it.
    m_run(code, QStringLiteral("Knit ") + document->title(), ExecOrigin::editor(document->title()),
          guarded(this, [this, document](const ExecResult &result) {
            m_view.setViewerActivity(std::nullopt);
            if (result.ok || result.interrupted)
                return;
            QString message = result.error ? result.error->message : result.output.trimmed();
            if (message.isEmpty())
                message = QStringLiteral("See the console for details.");
            m_view.setViewerProblem(ViewerProblem{ViewerProblem::KnitFailed{document->title(), message}});
          }));
}

void KnitRunner::installPandoc()
{
    const std::optional<QString> brew = m_tools.homebrew();
    if (!brew) {
        m_documents.platform().openURL(pandocInstallationPage());
        return;
    }
    m_view.setViewerActivity(QStringLiteral("Installing Pandoc with Homebrew"));
    m_view.setViewerProblem(std::nullopt);
    runTool(*brew, {QStringLiteral("install"), QStringLiteral("pandoc")}, this,
            guarded(this, [this](int status, const QString &output) {
                m_view.setViewerActivity(std::nullopt);
                if (status == 0 && m_tools.pandocDirectory()) {
                    if (const std::shared_ptr<EditorDocument> waiting = m_pendingKnit)
                        knit(waiting);
                    return;
                }
                m_view.setViewerProblem(ViewerProblem{ViewerProblem::InstallFailed{lastLines(output)}});
            }));
}

void KnitRunner::runTool(const QString &program, const QStringList &arguments, QObject *context,
                        std::function<void(int status, const QString &output)> done)
{
    QPointer<QObject> guard(context);
    auto finish = [guard, done = std::move(done)](int status, const QString &output) {
        if (guard && done)
            done(status, output);
    };
    const Result<QString> log = PrivateFile::create(
        QStringLiteral("vesk-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".log"),
        QByteArray());
    if (!log) {
        finish(-1, QStringLiteral("Could not create a log file."));
        return;
    }
    const QString logPath = *log;

    // Not owned by the window: the tool runs to its end even when the
    // window closes meanwhile.
    auto *process = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOMEBREW_NO_AUTO_UPDATE"), QStringLiteral("1"));
    process->setProcessEnvironment(environment);
    process->setProgram(program);
    process->setArguments(arguments);
    // Nothing answers a question the tool might ask; it gets an end of file.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(logPath, QIODevice::Truncate);

    auto ended = std::make_shared<bool>(false);
    QObject::connect(process, &QProcess::finished, process,
                     [process, logPath, ended, finish](int exitCode, QProcess::ExitStatus exitStatus) {
                         if (std::exchange(*ended, true))
                             return;
                         QFile file(logPath);
                         const QString output =
                             file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
                         file.close();
                         QFile::remove(logPath);
                         process->deleteLater();
                         // A tool killed by a signal did not succeed, whatever
                         // code Qt reports for it.
                         finish(exitStatus == QProcess::NormalExit ? exitCode : std::max(1, exitCode), output);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, logPath, ended, finish](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart || std::exchange(*ended, true))
                             return;
                         QFile::remove(logPath);
                         process->deleteLater();
                         finish(-1, sentence(process->errorString()));
                     });
    process->start();
}

} // namespace vesk
