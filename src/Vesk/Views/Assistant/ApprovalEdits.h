#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

namespace vesk {

// The user's edits of pending approval cards, by approval id. The pane
// keeps them while its rows come and go (a conversation shown again builds
// its cards anew), so a card never puts the agent's code back in place of
// an edit. An entry goes once its approval is decided.
class ApprovalEdits {
public:
    std::optional<QString> edit(const QUuid &approval) const
    {
        const auto found = m_edits.constFind(approval);
        return found == m_edits.cend() ? std::nullopt : std::optional<QString>(*found);
    }
    void set(const QUuid &approval, const QString &code) { m_edits.insert(approval, code); }
    void forget(const QUuid &approval) { m_edits.remove(approval); }
    qsizetype size() const { return m_edits.size(); }

private:
    QHash<QUuid, QString> m_edits;
};

} // namespace vesk
