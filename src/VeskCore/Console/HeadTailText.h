#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <iosfwd>

namespace vesk {

// The beginning and the end of a growing text, with a count of the line
// feeds dropped in between. Limits and counts are in UTF-8 bytes; cuts fall
// only on Unicode scalar boundaries, so no part holds a partial character.
// Memory stays below about headLimit + 2 * tailLimit bytes whatever is
// appended: the tail is trimmed back to tailLimit only once it has doubled.
class HeadTailText {
public:
    // A head limit below 0 becomes 0, a tail limit below 1 becomes 1.
    HeadTailText(qsizetype headLimit, qsizetype tailLimit);

    qsizetype headLimit() const noexcept { return m_headLimit; }
    qsizetype tailLimit() const noexcept { return m_tailLimit; }

    void append(QStringView text);
    void appendUtf8(QByteArrayView text);

    // Head, then "… N lines of output omitted …" on a line of its own when
    // anything was dropped, then at most tailLimit bytes of tail.
    QString text() const;
    bool isEmpty() const noexcept { return m_head.isEmpty() && m_tail.isEmpty(); }
    // Whether text() shows the omission marker.
    bool isTruncated() const noexcept { return m_droppedBytes > 0 || m_tail.size() > m_tailLimit; }

    friend bool operator==(const HeadTailText &, const HeadTailText &) = default;
    friend void PrintTo(const HeadTailText &value, std::ostream *out);

private:
    friend struct HeadTailTextInspector;

    void trimTail();

    qsizetype m_headLimit;
    qsizetype m_tailLimit;
    QByteArray m_head;
    // Between trims this may grow to twice the tail limit.
    QByteArray m_tail;
    bool m_headFull = false;
    qsizetype m_droppedLines = 0;
    qsizetype m_droppedBytes = 0;
};

} // namespace vesk
