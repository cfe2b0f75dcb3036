/*
 * Saves scripts, one or several, and asks about unsaved ones. A save runs from saveDocument
 * through a panel or confirmOverwrite to writeScript, which encodes, and finishSave, which writes
 * and then updates the script. The steps are joined by callbacks because panels and alerts answer
 * later, and done gets true only once the file is written. Saving several goes one script at a
 * time and gathers the failures in a shared list, told in one alert at the end.
 */
#include "Panes/DocumentStore.h"

#include "Panes/EditorDocument.h"
#include "ListText.h"
#include "Documents/FileNameRules.h"
#include "PathText.h"
#include "Documents/TextFileCodec.h"
#include "Search/LineDiff.h"
#include "Search/TextSearch.h"

#include "AtomicFile.h"

#include <QFileInfo>

#include <algorithm>

namespace vesk {

namespace {

const QString cancelButtonTitle = QStringLiteral("Cancel");
const QString losesChanges = QStringLiteral("Your changes will be lost if you don\u2019t save them.");

} // namespace

// No failure list is passed, so finishSave shows an alert of its own if the write fails.
void DocumentStore::save(EditorDocument &document, bool as, std::function<void(bool saved)> done)
{
    saveDocument(document, as, nullptr, std::move(done));
}

// With a failure list, a failed write is added to it for the caller to report; with null it is
// shown at once. Either way done gets false.
void DocumentStore::saveDocument(EditorDocument &document, bool as, SaveFailures failures,
                                 std::function<void(bool)> done)
{
    // An empty callback stands in for a missing one, so the later steps can call done without
    // testing it.
    if (!done)
        done = [](bool) {};
    // The host can hold the save back. Nothing has been written then, so it counts as not saved.
    if (m_host.waitsForReview && m_host.waitsForReview(document, QStringLiteral("saving the script"))) {
        done(false);
        return;
    }

    // The script may close while a panel or an alert waits.
    const QPointer<EditorDocument> script(&document);
    if (!document.url() || as) {
        DocumentPlatform::SavePanel panel;
        // A suggested name comes from an agent: only its file name is
        // taken, so the panel starts in the project folder.
        const std::optional<QString> suggested =
            document.suggestedName() ? FileNameRules::fileNameFrom(*document.suggestedName()) : std::nullopt;
        // The file's own name comes first, then a usable suggestion, then the title: a script
        // titled Plot is offered as Plot.R.
        if (document.url())
            panel.name = PathText::lastComponent(document.path());
        else if (suggested)
            panel.name = *suggested;
        else
            panel.name = document.title() + QStringLiteral(".R");
        panel.folder = projectFolder();
        // The project folder wins even when the script has a file elsewhere; the file's own folder
        // is used only without a project.
        if (!panel.folder && document.url())
            panel.folder = PathText::deletingLastComponent(document.path());
        m_platform.savePanel(panel, this, [this, script, failures, done](const std::optional<QString> &chosen) {
            // A script closed meanwhile, a cancelled panel and an empty path all end as not saved.
            if (!script || !chosen || chosen->isEmpty()) {
                done(false);
                return;
            }
            // The panel asked itself before replacing a file.
            writeScript(*script, PathText::standardized(*chosen), failures, done);
        });
        return;
    }
    // Copied before the question is asked, so the answer applies to the path that was checked even
    // if the script's url changes while the alert is up.
    const QString target = document.path();
    confirmOverwrite(document, target, [this, script, target, failures, done](bool confirmed) {
        if (!script || !confirmed) {
            done(false);
            return;
        }
        writeScript(*script, target, failures, done);
    });
}

// Finds the bytes to write and falls back to UTF-8 only with the user's consent. For mixed breaks,
// the edits between saved and present text are applied to the text as it was read. If the
// prevailing break is CRLF and only a line ending in LF is edited, that line gets CRLF and the
// others keep theirs.
void DocumentStore::writeScript(EditorDocument &document, const QString &target, SaveFailures failures,
                                std::function<void(bool)> done)
{
    const TextFileEncoding encoding = document.encoding();
    // A file of mixed breaks keeps the break of every line the user did
    // not touch; edited lines take the file's prevailing one.
    const std::optional<QString> asRead =
        document.mixedText()
            ? TextSearch::applyKeepingBreaks(LineDiff::edits(document.savedText(), document.text()),
                                             document.savedText(), *document.mixedText(), document.lineEnding())
            : std::nullopt;
    // Text that already carries its own breaks is encoded as it stands; passing a line ending
    // would make them all alike.
    const auto encoded = [asRead](const EditorDocument &script, TextFileEncoding as) {
        return asRead ? TextFileCodec::encodeAsIs(*asRead, as)
                      : TextFileCodec::encode(script.text(), as, script.lineEnding());
    };
    const std::optional<QByteArray> data = encoded(document, encoding);
    // No data means that some character doesn't fit the encoding, which is what the alert below
    // tells the user.
    if (data) {
        finishSave(document, target, *data, encoding, asRead, std::move(failures), std::move(done));
        return;
    }
    const QPointer<EditorDocument> script(&document);
    m_platform.alert(
        WorkspaceAlert{quotedShown(document.title()) + QStringLiteral(" can\u2019t be saved as ") + encoding.displayName()
                           + QLatin1Char('.'),
                       QStringLiteral("Some characters can\u2019t be stored in this encoding. Save the file as UTF-8 instead?"),
                       {QStringLiteral("Save as UTF-8"), cancelButtonTitle}},
        this, [this, script, target, failures, done, encoded, asRead](int answer) {
            if (!script || answer != 0) {
                done(false);
                return;
            }
            const std::optional<QByteArray> utf8 = encoded(*script, TextFileEncoding::utf8);
            if (!utf8) {
                done(false);
                return;
            }
            // UTF-8 goes along as an argument and is not set on the script yet, so a failed write
            // leaves the script with its old encoding.
            finishSave(*script, target, *utf8, TextFileEncoding::utf8, asRead, failures, done);
        });
}

// The write comes first and the script is updated only after it succeeds, so a failure leaves url,
// encoding, saved text and stamp as they were.
void DocumentStore::finishSave(EditorDocument &document, const QString &target, const QByteArray &data,
                               TextFileEncoding encoding, const std::optional<QString> &written, SaveFailures failures,
                               std::function<void(bool)> done)
{
    // Read before the write, because the failure text depends on whether there was a file at the
    // target beforehand.
    const bool existed = QFileInfo::exists(target);
    // Inside this if, written is the result of the write and hides the parameter of the same name,
    // which holds the text with mixed breaks.
    if (const Result<void> written = write(data, target); !written) {
        // The script keeps its edits and stays marked as edited.
        const SaveFailure failure{PathText::lastComponent(target), written.error(), existed};
        // In a run, the longer list tells saveNextInTurn that this was a failed write and not a
        // cancelled question.
        if (failures) {
            failures->append(failure);
            done(false);
            return;
        }
        m_platform.alert(saveFailureAlert({failure}), this, [done](int) { done(false); });
        return;
    }

    // Save As takes on the new place only here, once the file exists there.
    document.setUrl(QUrl::fromLocalFile(target));
    if (encoding != document.encoding())
        document.setEncoding(encoding);
    // From here on the text counts as saved, and it is the base from which the next save of a
    // mixed file works out its edits.
    document.setSavedText(document.text());
    // Once edits have made the breaks uniform, the mixed text is dropped and the next save encodes
    // with the single line ending.
    document.setMixedText(written && LineEnding::isMixed(*written) ? written : std::nullopt);
    // Read back after the write, so that checkDisk and confirmOverwrite don't take the script's
    // own save for a change by someone else.
    document.setDiskStamp(FileStamp::read(target));
    // Other windows with this file find the entry through otherWindowSave and can say where the
    // change came from.
    savesByWindow().insert(PathText::standardized(target), WindowSave{this, document.diskStamp()});
    document.setDiskState(DiskState::current);
    document.dropAutosave();
    addRecentFile(target);
    scheduleAutosave();
    done(true);
}

// Asks only if the file differs from the version the script knows. A deleted file is written again
// without a question, and the answer then comes before this method returns.
void DocumentStore::confirmOverwrite(const EditorDocument &document, const QString &target,
                                     std::function<void(bool)> answer)
{
    if (FileStamp::change(document.diskStamp(), FileStamp::read(target)) != FileStamp::Change::modified) {
        answer(true);
        return;
    }
    const std::optional<QString> window = otherWindowSave(document);
    // The window's name starts a sentence here, so its first letter is raised: "another Vesk
    // window" becomes "Another Vesk window saved".
    const QString who = window ? window->left(1).toUpper() + window->mid(1) + QStringLiteral(" saved")
                               : QStringLiteral("Another app changed");
    m_platform.alert(WorkspaceAlert{
        quotedShown(document.title()) + QStringLiteral(" changed on disk."),
        who + QStringLiteral(" the file since you opened it. Saving replaces those changes with yours."),
        {QStringLiteral("Save Anyway"), cancelButtonTitle}},
        this, [answer](int chosen) { answer(chosen == 0); });
}

// saveFailureAlert says that the file on disk is as it was, which holds only as long as a failed
// write leaves the old file whole.
Result<void> DocumentStore::write(const QByteArray &data, const QString &path)
{
    return AtomicFile::write(path, data);
}

void DocumentStore::saveAll()
{
    QList<std::shared_ptr<EditorDocument>> unsaved;
    for (const std::shared_ptr<EditorDocument> &document : scripts()) {
        if (document->needsSave())
            unsaved.append(document);
    }
    if (unsaved.isEmpty()) {
        beep();
        return;
    }
    // The result can be ignored, because the run reports its own failures.
    saveInTurn(unsaved, [](bool) {});
}

void DocumentStore::saveInTurn(QList<std::shared_ptr<EditorDocument>> documents, std::function<void(bool)> done)
{
    // One list is made per run and shared through its pointer by the callbacks, so failures add up
    // across scripts.
    saveNextInTurn(std::move(documents), std::make_shared<QList<SaveFailure>>(), std::move(done));
}

// Saves the first script and calls itself with the rest from the callback, so the next panel or
// question appears only after the last one is answered.
void DocumentStore::saveNextInTurn(QList<std::shared_ptr<EditorDocument>> documents, SaveFailures failures,
                                   std::function<void(bool)> done)
{
    if (documents.isEmpty()) {
        tellSaveFailures(failures, std::move(done));
        return;
    }
    const std::shared_ptr<EditorDocument> document = documents.takeFirst();
    // A script without a file brings up the save panel; selecting it shows the user which text is
    // being named.
    if (!document->url())
        setSelectedID(document->id());
    QPointer<DocumentStore> self(this);
    // Both a failed write and a cancelled question report false, and only the count tells them
    // apart. If the first of three scripts fails, the count goes from 0 to 1 and the run goes on;
    // if the second is cancelled, it stays at 1 and the third isn't tried.
    const qsizetype failedBefore = failures->size();
    saveDocument(*document, false, failures, [self, documents, failures, failedBefore, done](bool saved) {
        if (!self) {
            done(false);
            return;
        }
        // A file that could not be written lets the others go on; a
        // cancelled panel or question ends the run.
        if (saved || failures->size() > failedBefore) {
            self->saveNextInTurn(documents, failures, done);
            return;
        }
        // Earlier failures are still told, but a cancelled run answers false even when there were
        // none.
        self->tellSaveFailures(failures, [done](bool) { done(false); });
    });
}

// Answers true only for an empty list. Otherwise done waits until the alert is dismissed, so the
// caller doesn't go on beneath it.
void DocumentStore::tellSaveFailures(const SaveFailures &failures, std::function<void(bool)> done)
{
    if (failures->isEmpty()) {
        done(true);
        return;
    }
    m_platform.alert(saveFailureAlert(*failures), this, [done](int) { done(false); });
}

// Needs at least one failure, since it reads the first. finishSave passes exactly one, and
// tellSaveFailures returns early on an empty list.
WorkspaceAlert DocumentStore::saveFailureAlert(const QList<SaveFailure> &failures)
{
    // The sentence about files on disk appears if at least one target existed; for new files alone
    // it would speak of something that was never there.
    const bool anyExisted = std::any_of(failures.cbegin(), failures.cend(), [](const SaveFailure &f) { return f.existed; });
    const QString kept = anyExisted ? (failures.size() == 1 ? QStringLiteral("The file on disk is as it was, and your changes are still here.")
                                                            : QStringLiteral("The files on disk are as they were, and your changes are still here."))
                                    : QStringLiteral("Your changes are still here.");
    if (failures.size() == 1)
        return {AtomicFile::couldNotSave(failures.first().name, failures.first().error), kept, {QStringLiteral("OK")}};
    QStringList names;
    // Stays true while each message equals the first. Two scripts that fail for the same reason
    // give one sentence with the reason at its end; with different reasons, each gets its own line
    // in the detail text.
    bool oneCause = true;
    for (const SaveFailure &failure : failures) {
        names.append(quoted(failure.name));
        oneCause = oneCause && failure.error.message == failures.first().error.message;
    }
    // Every file is named: the user must know which ones still wait.
    const QString message = ListText::joined(names) + QStringLiteral(" couldn\u2019t be saved")
                            + (oneCause ? QStringLiteral(": ") + failures.first().error.message : QString()) + u'.';
    QString detail;
    if (!oneCause) {
        for (const SaveFailure &failure : failures)
            detail += quoted(failure.name) + QStringLiteral(": ") + failure.error.message + QStringLiteral(".\n");
    }
    return {message, detail + kept, {QStringLiteral("OK")}};
}

// Puts one question for all the scripts that need saving. True means the caller may go on, because
// they were saved, given up or needed nothing; false means it must stop.
void DocumentStore::reviewUnsaved(const QList<std::shared_ptr<EditorDocument>> &documents,
                                  std::function<void(bool)> done)
{
    QList<std::shared_ptr<EditorDocument>> unsaved;
    for (const std::shared_ptr<EditorDocument> &document : documents) {
        if (document->needsSave())
            unsaved.append(document);
    }
    if (unsaved.isEmpty()) {
        done(true);
        return;
    }
    WorkspaceAlert alert;
    if (unsaved.size() > 1) {
        alert.message = QStringLiteral("Do you want to save the changes you made to ") + QString::number(unsaved.size())
                        + QStringLiteral(" documents?");
        alert.informativeText = losesChanges;
        alert.buttons = {QStringLiteral("Save All")};
    } else if (unsaved.first()->text() != unsaved.first()->savedText()) {
        alert.message = QStringLiteral("Do you want to save the changes you made to ") + quotedShown(unsaved.first()->title())
                        + QLatin1Char('?');
        alert.informativeText = losesChanges;
        alert.buttons = {QStringLiteral("Save")};
    } else {
        alert.message = quotedShown(unsaved.first()->title()) + QStringLiteral(" was deleted. Do you want to save it again?");
        alert.informativeText = QStringLiteral("Its text will be lost if you don\u2019t save it.");
        alert.buttons = {QStringLiteral("Save")};
    }
    // The save button comes first in each form of the alert, so the answers are 0 for save, 1 for
    // Cancel and 2 for not saving. The numbers tested below depend on this order.
    alert.buttons << cancelButtonTitle << QStringLiteral("Don\u2019t Save");

    QPointer<DocumentStore> self(this);
    // The window may close while the question is open; that counts as a cancel.
    ask(alert, [self, unsaved, done = std::move(done)](int answer) {
        if (!self) {
            done(false);
            return;
        }
        if (answer == 0) {
            // Choosing to save isn't enough for true: a cancelled panel or a failed write in the
            // run gives false, and the caller stops.
            self->saveInTurn(unsaved, done);
        } else if (answer == 2) {
            // Dropping the edits and their autosave copy keeps the next
            // session restore from bringing them back.
            for (const std::shared_ptr<EditorDocument> &document : unsaved) {
                document->setText(document->savedText());
                document->dropAutosave();
            }
            done(true);
        } else {
            // Cancel, like any answer other than the two above, leaves the scripts and their
            // autosave copies untouched.
            done(false);
        }
    });
}

} // namespace vesk
