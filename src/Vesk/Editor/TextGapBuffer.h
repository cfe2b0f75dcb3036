#pragma once

#include "RSyntax/TextRange.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace vesk {

// A text kept with a gap where it was last edited. Typing in the middle of
// a long script moves only the units between one edit and the next, never
// the text's tail as a flat string would. Reads that need their units in
// one piece move the gap out of their range first, which is why the gap
// and its buffer are mutable: the text itself never changes by a read.
//
// Offsets are UTF-16 units of the text, without the gap.
class TextGapBuffer {
public:
    TextGapBuffer() = default;
    explicit TextGapBuffer(QStringView text) { assign(text); }

    qint64 size() const noexcept { return qint64(m_units.size()) - gapLength(); }
    bool isEmpty() const noexcept { return size() == 0; }
    // The unit at `at`, which must be within the text.
    QChar at(qint64 at) const noexcept
    {
        return QChar(m_units[size_t(at < m_gapStart ? at : at + gapLength())]);
    }

    void assign(QStringView text);
    void clear() { assign({}); }
    // `removed` units at `position` become `piece`; both clamped to the text.
    void replace(qint64 position, qint64 removed, QStringView piece);

    // The range's units in one piece, clamped to the text. Valid until the
    // next call of any member but size(), isEmpty() and at().
    QStringView view(TextRange range) const;
    QStringView view(qint64 position, qint64 length) const { return view(TextRange{position, length}); }
    // The whole text in one piece, valid as view()'s.
    QStringView whole() const { return view(0, size()); }
    // A copy of the range.
    QString mid(qint64 position, qint64 length) const { return view(position, length).toString(); }
    QString toString() const;

    bool operator==(QStringView text) const;

private:
    qint64 gapLength() const noexcept { return m_gapEnd - m_gapStart; }
    void moveGap(qint64 to) const;
    void reserveGap(qint64 needed);

    mutable std::vector<char16_t> m_units;
    mutable qint64 m_gapStart = 0;
    mutable qint64 m_gapEnd = 0;
};

} // namespace vesk
