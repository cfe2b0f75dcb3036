#pragma once

#include "R/RStreamEvent.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace vesk {

// Cuts R's standard output into ordinary text, framed prompts, framed JSON
// kernel events, echoed input lines and malformed frames. Incremental: feed
// chunks as they arrive; the events are the same for every way the stream is
// split, except that ordinary text may come in more pieces.
//
// Frames (STX U+0002, ETX U+0003, RS U+001E, US U+001F):
//   ready prompt         STX "VESK>" token ETX
//   event                RS token json US
//   continuation string  RS token "+" text US: R's continuation prompt from
//                        now on (no event of its own)
//   continuation prompt  that text, right after an echo line that is not
//                        one of our own calls: R asks for the rest of an
//                        incomplete line only then ("+ " until told)
//   browser prompt       at a line start, "Browse[" digits "]> "
//   echo                 after any prompt, the next line up to LF; dropped
//                        when it begins with ".vesk$" (our own calls)
// A frame with another token is ordinary text. The kernel lets R show the
// ready prompt only while no code of the user's runs, so that what user code
// prints (R's prompt echoed by source(echo = TRUE), say) is text; the
// continuation prompt is the user's own and counts only where R alone can
// print it. Positions are UTF-16 units; only LF ends a line.
class RStreamParser {
public:
    static constexpr int tokenLength = 32;

    // 32 lowercase hexadecimal characters from the system's secure random
    // generator.
    static QString makeToken();

    // The token must have at least 16 ASCII letters or digits.
    explicit RStreamParser(const QString &token);

    QList<RStreamEvent> feed(QByteArrayView bytes);
    QList<RStreamEvent> feed(const QString &text) { return feed(QByteArrayView(text.toUtf8())); }
    // Everything left, as text, without scanning; for when R has ended.
    QList<RStreamEvent> flush();

    enum class MatchResult { Match, NeedMore, NoMatch };
    struct Match {
        MatchResult result = MatchResult::NoMatch;
        qsizetype length = 0; // of the whole match
        qint64 level = 0; // browser prompts only
    };

    // The length of the longest prefix of `bytes` that does not end inside a
    // UTF-8 sequence.
    static qsizetype completeUTF8Prefix(QByteArrayView bytes) noexcept;
    // `text` starts at a "B".
    static Match matchBrowserPrompt(QStringView text) noexcept;

private:
    void scan(QList<RStreamEvent> &out);

    QString m_token;
    QString m_readyPrompt;
    QString m_continuationPrompt = QStringLiteral("+ ");
    // An incomplete UTF-8 sequence at the end of the input (at most 3 bytes).
    QByteArray m_bytes;
    // Decoded input not yet consumed: between calls, only an unfinished
    // frame, prompt or echo line.
    QString m_buffer;
    bool m_expectingEcho = false;
    // Nothing has come since an echoed line of the user's.
    bool m_afterEcho = false;
    bool m_atLineStart = true;
};

} // namespace vesk
