#pragma once

#include "RSyntax/TextRange.h"

#include <QList>
#include <QString>

namespace vesk {

// The copies of an editor's text that its binding hands to the host. The
// host keeps what it is handed, so handing it the editor's own text would
// make the editor's next edit copy the whole text into fresh memory. The
// text goes out instead in one of two buffers that take turns: the one the
// host let go of when it took the other is brought up to date by replaying
// the edits since it went out, so a keystroke moves the text's tail once
// rather than copying all of it. A buffer the host still holds is never
// touched; a fresh copy goes out in its place.
class BindingBuffers {
public:
    // The text changed: `replaced` of the old text became `piece`.
    void recordEdit(TextRange replaced, const QString &piece);
    // The text was replaced wholesale: the next hand-out copies it.
    void reset();
    // A buffer holding `text`, the text after every recorded edit.
    const QString &handOut(const QString &text);

private:
    struct Edit {
        TextRange replaced;
        QString piece;
    };
    // Beyond this many edits, or this many units of them, a copy is cheaper.
    static constexpr qsizetype maxEdits = 64;
    static constexpr qsizetype maxEditUnits = 1 << 16;

    void trimLog();

    QString m_buffers[2];
    // The version of the text each buffer holds; -1 when it holds none.
    qint64 m_versions[2] = {-1, -1};
    int m_next = 0;
    // The edits since version m_logStart.
    QList<Edit> m_log;
    qint64 m_logStart = 0;
    qsizetype m_logUnits = 0;
    qint64 m_version = 0;
};

} // namespace vesk
