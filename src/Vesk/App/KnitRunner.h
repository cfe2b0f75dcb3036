#pragma once

#include "R/ExecOrigin.h"
#include "R/ExecResult.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class DocumentStore;
class EditorDocument;
class ProposalReview;
class WorkspaceViewState;

// Knitting of a window's reports: R Markdown through rmarkdown in a fork
// of the user's R (the kernel's knit, which replaces a report only with a
// whole one), Quarto through the quarto command when there is one; the
// viewer pane shows the progress and failures, the console the document's
// name. Also Pandoc's installation, and
// the command-line tool runs it needs. Main thread only.
class KnitRunner : public QObject {
    Q_OBJECT
public:
    // The command-line tools that knitting uses, found on disk; each one
    // left empty asks the ToolLocator.
    struct Tools {
        std::function<std::optional<QString>()> quarto;
        // The folder that holds pandoc.
        std::function<std::optional<QString>()> pandocDirectory;
        std::function<std::optional<QString>()> homebrew;
    };

    // Runs code in R, recorded in the history, with its console cell titled
    // `title` in place of the code; the completion comes once.
    using Run = std::function<void(const QString &code, const QString &title, const ExecOrigin &origin,
                                   std::function<void(const ExecResult &)> completion)>;

    // The runner saves through `documents`, waits for `proposals` under
    // review and shows its progress in the viewer of `view`.
    KnitRunner(DocumentStore &documents, ProposalReview &proposals, WorkspaceViewState &view, Run run, Tools tools,
               QObject *parent = nullptr);

    // The document whose knitting waits for Pandoc.
    const std::shared_ptr<EditorDocument> &pendingKnit() const { return m_pendingKnit; }
    void setPendingKnit(const std::shared_ptr<EditorDocument> &document);

    // Renders R Markdown through rmarkdown, or Quarto through the quarto
    // command when there is one, in the user's R; the viewer pane shows the
    // progress and failures.
    void knit(const std::shared_ptr<EditorDocument> &document);
    // Installs Pandoc with Homebrew and then knits the document that waited
    // for it; without Homebrew it opens Pandoc's installation page.
    void installPandoc();
    static const QUrl &pandocInstallationPage();
    // Whether a Homebrew is there to install Pandoc with.
    bool hasHomebrew() const { return m_tools.homebrew && m_tools.homebrew().has_value(); }

    // Runs a command-line tool with its output, both streams, in a private
    // log file; `done` gets the exit status and the output, or -1 and a
    // message when the tool did not run. Exactly once, never after `context`
    // is gone.
    static void runTool(const QString &program, const QStringList &arguments, QObject *context,
                        std::function<void(int status, const QString &output)> done);

signals:
    void pendingKnitChanged();

private:
    // The rest of knit() once the script is saved.
    void knitSaved(const std::shared_ptr<EditorDocument> &document);

    DocumentStore &m_documents;
    ProposalReview &m_proposals;
    WorkspaceViewState &m_view;
    Run m_run;
    Tools m_tools;
    std::shared_ptr<EditorDocument> m_pendingKnit;
};

} // namespace vesk
