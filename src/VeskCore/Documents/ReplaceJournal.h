#pragma once

#include <QByteArrayView>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

namespace vesk {

// The record a replacement in closed files keeps while it writes them, so
// that one cut short (Vesk killed, or the machine's power) is told when its
// project opens next, with the files it had changed. One file a run in the
// data folder's "Replacements", "<pid>-<uuid>.jsonl": a first line of JSON
// with the process id, the searched folder and the files to change, then
// for each file a line as it is about to be written, with the SHA-256 of
// its new bytes, and a line once it is. Lines are appended as they happen,
// without a sync: a killed process loses nothing it wrote. A file whose
// second line never came (the run ended while it was written) counts as
// changed when it holds those bytes on disk. A run that ends removes its
// record.
class ReplaceJournal {
public:
    // A run cut short: its searched folder, the files it set out to change
    // and those it changed, in order.
    struct CutShort {
        QString folder;
        QStringList files;
        QStringList changed;
        friend bool operator==(const CutShort &, const CutShort &) = default;
        friend void PrintTo(const CutShort &run, std::ostream *os)
        {
            *os << "CutShort{" << run.folder.toStdString() << ", files [" << run.files.join(u',').toStdString()
                << "], changed [" << run.changed.join(u',').toStdString() << "]}";
        }
    };

    // Starts a record in `journals` for a run over `files` in `folder`;
    // none when it cannot be written, and the run goes on without one.
    static std::unique_ptr<ReplaceJournal> begin(const QString &journals, const QString &folder,
                                                 const QStringList &files);
    ReplaceJournal(const ReplaceJournal &) = delete;
    ReplaceJournal &operator=(const ReplaceJournal &) = delete;
    // The record stays, as for a run cut short, unless finish() ran.
    ~ReplaceJournal();

    // The file is about to be written with `bytes`. Any thread.
    void writing(const QString &path, QByteArrayView bytes);
    // The file was written with its replacement. Any thread.
    void changed(const QString &path);
    // The run is over: its record goes.
    void finish();

    // The runs cut short whose searched folder is `project` or lies inside
    // it, their records removed; a record of a live process, or of another
    // project, stays. Records that cannot be read and whose process is gone
    // are removed too. A file being written when its run ended is read to
    // tell whether the write got there.
    static QList<CutShort> takeCutShort(const QString &journals, const QString &project);

private:
    ReplaceJournal(QString path, int fd);

    QString m_path;
    QMutex m_mutex;
    int m_fd = -1;
};

} // namespace vesk
