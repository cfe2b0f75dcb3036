#include "Agents/ConversationArchive.h"

#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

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
    const std::optional<QByteArray> bytes = conversation.trimmed().encoded();
    if (!bytes)
        return Error{QStringLiteral("it could not be encoded")};
    // The user's code, its output and data rows: for the user alone.
    return AtomicFile::write(QDir(m_directory).filePath(fileName(conversation.id)), *bytes,
                             AtomicFile::Access::privateToUser);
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
