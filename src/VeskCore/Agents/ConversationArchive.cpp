#include "Agents/ConversationArchive.h"

#include "AtomicFile.h"
#include "Background.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>

namespace vesk {

QString ConversationArchive::fileName(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
}

bool ConversationArchive::isConversationFile(const QString &name)
{
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.json\\z"));
    return form.match(name).hasMatch();
}

QStringList ConversationArchive::files() const
{
    const QDir dir(m_directory);
    QStringList paths;
    // A missing or unreadable folder lists nothing.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (isConversationFile(name))
            paths << dir.filePath(name);
    }
    return paths;
}

Result<void> ConversationArchive::write(const StoredConversation &conversation) const
{
    return write(QList<StoredConversation>{conversation}).first();
}

namespace {

// Each record's file, trimmed and encoded, the records shared out among
// threads: they are values, and a save of many waits for the slowest.
QList<std::optional<QByteArray>> encodedAll(const QList<StoredConversation> &conversations)
{
    const qsizetype n = conversations.size();
    QList<std::optional<QByteArray>> bytes(n);
    static QThreadPool *pool = separatePool(0);
    // Each thread writes its own element, and nothing resizes the list.
    std::optional<QByteArray> *outputs = bytes.data();
    QSemaphore done;
    // The first stays on this thread, which would only wait otherwise.
    for (qsizetype i = 1; i < n; ++i) {
        pool->start([&conversations, outputs, &done, i] {
            outputs[i] = conversations.at(i).trimmed().encoded();
            done.release();
        });
    }
    if (n > 0)
        outputs[0] = conversations.first().trimmed().encoded();
    done.acquire(int(std::max<qsizetype>(n - 1, 0)));
    return bytes;
}

} // namespace

QList<Result<void>> ConversationArchive::write(const QList<StoredConversation> &conversations) const
{
    QList<Result<void>> results(conversations.size(), Result<void>());
    QList<AtomicFile::File> files;
    QList<qsizetype> written;
    const QDir dir(m_directory);
    const QList<std::optional<QByteArray>> encoded = encodedAll(conversations);
    for (qsizetype i = 0; i < conversations.size(); ++i) {
        const std::optional<QByteArray> &bytes = encoded.at(i);
        if (!bytes) {
            results[i] = Error{QStringLiteral("it could not be encoded")};
            continue;
        }
        files << AtomicFile::File{dir.filePath(fileName(conversations.at(i).id)), *bytes};
        written << i;
    }
    // The user's code, its output and data rows: for the user alone.
    const QList<Result<void>> outcomes =
        AtomicFile::write(files, AtomicFile::Access::privateToUser, AtomicFile::FolderSync::background);
    for (qsizetype k = 0; k < written.size(); ++k)
        results[written.at(k)] = outcomes.at(k);
    return results;
}

void ConversationArchive::remove(const QUuid &id) const
{
    QFile::remove(QDir(m_directory).filePath(fileName(id)));
}

void ConversationArchive::removeAll() const
{
    for (const QString &path : files())
        QFile::remove(path);
}

QList<StoredConversation> ConversationArchive::load(qsizetype limit) const
{
    struct Loaded {
        StoredConversation conversation;
        QString path;
    };
    QList<Loaded> loaded;
    for (const QString &path : files()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        std::optional<StoredConversation> conversation = StoredConversation::decode(file.readAll());
        if (conversation)
            loaded.append({std::move(*conversation), path});
    }
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const Loaded &a, const Loaded &b) { return a.conversation.updated > b.conversation.updated; });

    const qsizetype n = std::max<qsizetype>(limit, 0);
    QList<StoredConversation> kept;
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        if (i < n) {
            kept.append(loaded.at(i).conversation);
        } else {
            // The file that was read, which is not always the one its id
            // names: a copied file must not cost another conversation.
            QFile::remove(loaded.at(i).path);
        }
    }
    return kept;
}

void ConversationArchive::prune(qsizetype limit) const
{
    if (files().size() <= limit)
        return;
    load(limit);
}

} // namespace vesk
