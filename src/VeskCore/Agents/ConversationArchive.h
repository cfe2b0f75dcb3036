#pragma once

#include "Agents/StoredConversation.h"
#include "Result.h"

#include <QString>
#include <QUuid>

namespace vesk {

// The folder of one project's saved conversations: one file per
// conversation, named by its upper-case UUID and ".json". Keeps no state
// besides the folder; every operation works on the disk, synchronously.
// Writes fail with their cause in words; deletions ignore failures, loads
// skip what they cannot read.
class ConversationArchive {
public:
    explicit ConversationArchive(QString directory) : m_directory(std::move(directory)) {}

    const QString &directory() const noexcept { return m_directory; }

    static QString fileName(const QUuid &id);
    // A UUID in its 8-4-4-4-12 form (either case) followed by ".json".
    static bool isConversationFile(const QString &name);

    // Writes the trimmed record atomically, 0600, creating the folder (0700)
    // as needed; a failure leaves the earlier file as it was.
    Result<void> write(const StoredConversation &conversation) const;
    // The same for several, each result in its place. The folder is synced
    // once for all of them, in the background: the caller is the main
    // thread, and each file is whole under one name or the other.
    QList<Result<void>> write(const QList<StoredConversation> &conversations) const;
    void remove(const QUuid &id) const;
    // Deletes every conversation file; other entries of the folder stay.
    void removeAll() const;
    // The `limit` newest loadable conversations; the files of the loadable
    // ones beyond the limit are deleted. Unloadable files are left alone.
    QList<StoredConversation> load(qsizetype limit) const;
    // Cuts the folder down to `limit` conversations.
    void prune(qsizetype limit) const;

    friend bool operator==(const ConversationArchive &, const ConversationArchive &) = default;

private:
    // Conversation files in a fixed order (by name).
    QStringList files() const;

    QString m_directory;
};

} // namespace vesk
