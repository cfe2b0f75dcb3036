/*
 * Keeps a line-by-line JSON record of a replacement run and reads back the records that ended runs
 * left behind. A run begins by creating its file and writing the header, then adds one line before
 * and one after each file's write, and finish removes the record. The descriptor is the shared
 * state: the mutex guards it, and -1 means the run is over. Reading back merges the lines by path
 * and uses the digest to settle writes with no closing line.
 */
#include "Documents/ReplaceJournal.h"

#include "AtomicFile.h"
#include "JSONValue.h"
#include "PathText.h"
#include "TemporaryLeftovers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

namespace vesk {

namespace {

// The process id that begins a record's name; 0 for any other name.
qint64 ownerOf(const QString &name)
{
    bool ok = false;
    // Takes the part before the first dash, so "412-ab-cd.jsonl" gives 412. A name that starts
    // with a dash has an empty part, which is no number and gives 0.
    const qint64 pid = name.section(u'-', 0, 0).toLongLong(&ok, 10);
    return ok ? pid : 0;
}

// All or nothing: one item that is not a string refuses the whole list instead of shortening it.
std::optional<QStringList> strings(const JSONValue &value)
{
    const JSONValue::Array *list = value.array();
    if (!list)
        return std::nullopt;
    QStringList out;
    for (const JSONValue &item : *list) {
        const std::optional<QString> text = item.string();
        if (!text)
            return std::nullopt;
        out.append(*text);
    }
    return out;
}

QByteArray digest(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Whether the file holds the bytes of that digest now.
bool holds(const QString &path, const QByteArray &expected)
{
    // Hashes the file as a stream rather than loading it whole. An empty digest, left when no
    // usable "writing" line was read, matches nothing.
    QFile file(path);
    if (expected.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return hash.addData(&file) && hash.result().toHex() == expected;
}

// A record read back; none when its first line is not whole. A last line
// cut by the kill is left out.
std::optional<ReplaceJournal::CutShort> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    const Result<JSONValue> header = JSONValue::parse(lines.value(0));
    if (!header)
        return std::nullopt;
    const std::optional<QString> folder = (*header)["folder"].string();
    const std::optional<QStringList> files = strings((*header)["files"]);
    if (!folder || !files)
        return std::nullopt;
    // Each file named, in order, with the digest of the bytes it was to be
    // given and whether its write was said to be done.
    struct Named {
        QString path;
        QByteArray digest;
        bool done = false;
    };
    QList<Named> named;
    // Finds the file's record or adds one, which keeps the order of first mention. The reference
    // is good only until the next call, which may grow the list.
    const auto entry = [&named](const QString &file) -> Named & {
        for (Named &each : named) {
            if (each.path == file)
                return each;
        }
        named.append(Named{file, {}, false});
        return named.last();
    };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const Result<JSONValue> line = JSONValue::parse(lines[i]);
        // A line that does not parse is skipped and the rest is still read; only the header is
        // indispensable.
        if (!line)
            continue;
        if (const std::optional<QString> writing = (*line)["writing"].string()) {
            // A second "writing" line for the same path replaces the digest, so the last announced
            // bytes are the ones compared.
            entry(*writing).digest = (*line)["sha256"].string().value_or(QString()).toLatin1();
        } else if (const std::optional<QString> changed = (*line)["changed"].string()) {
            entry(*changed).done = true;
        }
    }
    ReplaceJournal::CutShort run{*folder, *files, {}};
    for (const Named &file : std::as_const(named)) {
        // The disk is read only for files without a "changed" line. A file announced but still
        // holding its old bytes fails the comparison and is not listed.
        if (file.done || holds(file.path, file.digest))
            run.changed.append(file.path);
    }
    return run;
}

// The added slash makes the prefix end at a folder name: "/a/bc" does not lie in "/a/b". The root
// already ends in a slash and would otherwise become "//", which no path would match.
bool lies(const QString &folder, const QString &project)
{
    const QString inner = PathText::standardized(folder);
    const QString outer = PathText::standardized(project);
    return inner == outer || inner.startsWith(outer == QStringLiteral("/") ? outer : outer + u'/');
}

bool append(int fd, const JSONValue &line)
{
    return AtomicFile::writeFully(fd, line.serialized() + '\n') == 0;
}

} // namespace

ReplaceJournal::ReplaceJournal(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}

ReplaceJournal::~ReplaceJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<ReplaceJournal> ReplaceJournal::begin(const QString &journals, const QString &folder,
                                                      const QStringList &files)
{
    if (journals.isEmpty() || !AtomicFile::makePrivateFolder(journals))
        return nullptr;
    const QString path = QDir(journals).filePath(QString::number(::getpid()) + u'-'
                                                 + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                 + QStringLiteral(".jsonl"));
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL refuses a file that already exists, O_APPEND puts each line at the end, and mode 0600
    // keeps the paths readable by the owner only.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    JSONValue::Array list;
    for (const QString &file : files)
        list.append(JSONValue(file));
    const JSONValue header = JSONValue::object({{QStringLiteral("pid"), JSONValue(double(::getpid()))},
                                                {QStringLiteral("folder"), JSONValue(folder)},
                                                {QStringLiteral("files"), JSONValue(list)}});
    // Without a whole header the record would be useless to a later reader, so the file is removed
    // again.
    if (!append(fd, header)) {
        ::close(fd);
        ::unlink(native.constData());
        return nullptr;
    }
    return std::unique_ptr<ReplaceJournal>(new ReplaceJournal(path, fd));
}

void ReplaceJournal::writing(const QString &path, QByteArrayView bytes)
{
    // The digest is computed before the lock is taken, so threads writing large files do not wait
    // for each other's hashing.
    const QByteArray sum = digest(bytes);
    const QMutexLocker locked(&m_mutex);
    if (m_fd >= 0)
        append(m_fd, JSONValue::object({{QStringLiteral("writing"), JSONValue(path)},
                                        {QStringLiteral("sha256"), JSONValue(QString::fromLatin1(sum))}}));
}

void ReplaceJournal::changed(const QString &path)
{
    const QMutexLocker locked(&m_mutex);
    // A line that cannot be written leaves that file unnamed, nothing more.
    if (m_fd >= 0)
        append(m_fd, JSONValue::object({{QStringLiteral("changed"), JSONValue(path)}}));
}

void ReplaceJournal::finish()
{
    const QMutexLocker locked(&m_mutex);
    if (m_fd < 0)
        return;
    ::close(m_fd);
    // Marks the run as over: later calls to writing, changed or finish do nothing, and the
    // destructor does not close the descriptor again.
    m_fd = -1;
    QFile::remove(m_path);
}

QList<ReplaceJournal::CutShort> ReplaceJournal::takeCutShort(const QString &journals, const QString &project)
{
    QList<CutShort> runs;
    if (journals.isEmpty() || project.isEmpty())
        return runs;
    const QDir dir(journals);
    // QDir::Time puts the newest first, so reversing it returns the runs oldest first.
    for (const QString &name : dir.entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Time | QDir::Reversed)) {
        const qint64 owner = ownerOf(name);
        // A live owner may still be appending. This also passes over records of the calling
        // process itself.
        if (owner > 0 && TemporaryLeftovers::processExists(owner))
            continue;
        const QString path = dir.filePath(name);
        const std::optional<CutShort> run = read(path);
        if (run && !lies(run->folder, project))
            continue;
        // Removed before the run is returned, so that it is normally reported once.
        QFile::remove(path);
        if (run)
            runs.append(*run);
    }
    return runs;
}

} // namespace vesk
