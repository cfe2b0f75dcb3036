#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

namespace vesk {

// Text with its styling as format ranges over it (UTF-16 offsets), ready
// for a QTextLayout or a label's document. The styled pieces follow each
// other in order and cover the text.
struct StyledText {
    QString text;
    QList<QTextLayout::FormatRange> formats;

    // The format of the piece holding the offset; the default format
    // outside every piece.
    QTextCharFormat formatAt(qsizetype offset) const;
    // Appends `piece` with `format` as one range.
    void append(const QString &piece, const QTextCharFormat &format);
    // Appends every piece of `other`, in order.
    void append(const StyledText &other);
};

} // namespace vesk
