#pragma once

#include "Documents/ReplaceJournal.h"
#include "Panes/FindFileResult.h"
#include "Panes/FindHost.h"
#include "RSyntax/TextRange.h"
#include "Search/TextMatcher.h"
#include "Support/WorkspaceAlert.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>

namespace vesk {

class EditorDocument;
class FindModel;

// The replacing half of find in files: the replacement text, whether the
// Find tab shows it, and the replacements of one match, one file or every
// result of the find model's latest search. Open scripts change through
// their editors as one undo step each, a slice a turn; closed files are
// rewritten on disk in their own encoding and line ending, on a thread of
// their own, with a record that tells of a run cut short. While it works
// the find model holds its searches; the last file done, the model
// searches again and selects the match that took the replaced one's place.
// Main thread only, but for replaceOnDisk().
class FindReplacer : public QObject {
    Q_OBJECT
public:
    // The longest stretch of one event-loop turn spent changing open
    // scripts; the rest waits for the next turn.
    static constexpr int sliceMs = 8;
    static constexpr int syntaxCheckDelayMs = 700;

    // `find` outlives the replacer.
    FindReplacer(FindModel &find, FindHost host, QObject *parent = nullptr);
    ~FindReplacer() override;

    const QString &replacement() const { return m_replacement; }
    void setReplacement(const QString &replacement);
    bool showsReplace() const { return m_showsReplace; }
    void setShowsReplace(bool shows);

    // A finished search with results and a matcher.
    bool canReplace() const;
    // The match of a match row, or every match of a file row.
    void replace(const std::optional<QString> &rowID);
    // Asks, then replaces every match of every result.
    void confirmReplaceAll();
    // The texts of the Replace All question for the results shown now.
    WorkspaceAlert replaceAllAlert() const;
    // Tells of each replacement in closed files under `project` that an
    // earlier run left unfinished (it was killed), naming the files it
    // had changed; once, its record then goes.
    void tellCutShortReplacements(const QString &project);
    // "Replace All in “p” was cut short." with the files it changed.
    static WorkspaceAlert cutShortAlert(const ReplaceJournal::CutShort &run);

    bool isReplacing() const { return m_run.has_value(); }
    // While replacing: the files done and the files in all.
    qsizetype replacedFiles() const { return m_run ? m_run->finished : 0; }
    qsizetype filesToReplace() const { return m_run ? m_run->files.size() : 0; }

    // Replaces in a closed file on disk, writing no file that lies outside
    // `folder`; the error line, or none when it changed or needed no change.
    // The journal, when given, hears of the write before and after. Any
    // thread.
    static std::optional<QString> replaceOnDisk(const FindFileResult &result, const std::optional<QSet<TextRange>> &only,
                                                const TextMatcher &matcher, const QString &replacement,
                                                const std::optional<QString> &folder, ReplaceJournal *journal);

    // For tests: the slice of a turn spent on open scripts (0: one a turn).
    void setSliceMs(int ms) { m_sliceMs = ms; }

signals:
    void replacementChanged();
    void showsReplaceChanged();
    // A replacement finished another slice of its files, or ended.
    void progressChanged();

private:
    // A replacement in progress: the files it works through, in order, with
    // what it replaces and the failures so far.
    struct Run {
        QList<FindFileResult> files;
        QHash<QString, QSet<TextRange>> only;
        std::optional<qint64> selectAfter;
        TextMatcher matcher;
        QString replacement;
        // Each file's error, by its place in `files`.
        QList<std::optional<QString>> errors;
        // The places of the open documents, and how many are done.
        QList<qsizetype> open;
        qsizetype openDone = 0;
        qsizetype finished = 0;
    };

    DocumentStore *documents() const;
    void beep() const;
    void replace(const QStringList &fileIDs, const QHash<QString, QSet<TextRange>> &only,
                 std::optional<qint64> selectAfter, const TextMatcher &matcher, const QString &replacement);
    // Replaces in the run's next open documents for at most m_sliceMs,
    // then yields.
    void replaceSlice();
    // A file of the run is done, with its error if it failed; the last one
    // reports the failures and has the model search again.
    void replaced(qsizetype index, const std::optional<QString> &error);
    // Replaces through the file's open document, or on disk when it has
    // none (any longer).
    std::optional<QString> replaceIn(const FindFileResult &result, const std::optional<QSet<TextRange>> &only,
                                     const TextMatcher &matcher, const QString &replacement);

    // Not owned.
    FindModel &m_find;
    FindHost m_host;
    QString m_replacement;
    bool m_showsReplace = false;
    int m_sliceMs = sliceMs;
    // Open documents change here, a slice a turn; closed files are read
    // and written on a thread of their own, as a disk under load can take
    // longer than a frame for one file.
    std::optional<Run> m_run;
    QTimer m_turn;
    // Writes closed files for a replacement, one at a time; it outlives
    // nothing that it uses.
    QThreadPool m_writer;
};

} // namespace vesk
