#pragma once

#include <QString>
#include <QStringList>

namespace vesk {

// The last non-blank lines of a text stream that arrives in chunks, plus
// the unfinished line at its end. Kept lines are trimmed of blanks and cut to
// 400 user-perceived characters; at most `limit` of them are kept.
class LineTail {
public:
    static constexpr qsizetype maxLineLength = 400;

    explicit LineTail(qsizetype limit) : m_limit(limit < 0 ? 0 : limit) {}

    qsizetype limit() const noexcept { return m_limit; }
    // Oldest first.
    const QStringList &lines() const noexcept { return m_lines; }

    void append(const QString &chunk);
    // The kept lines and the pending line when it is not blank, the newest
    // `limit` of them joined by "\n".
    QString text() const;
    void removeAll();

    friend bool operator==(const LineTail &, const LineTail &) = default;

private:
    qsizetype m_limit;
    QStringList m_lines;
    QString m_partial;
};

} // namespace vesk
