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
//   continuation prompt  STX "VESK+" token ETX
//   browser prompt       STX "VESK[" ASCII digits "]" token ETX: R's
//                        debugger at that level
//   event                RS token json US
//   echo                 after any prompt, the next line up to LF; dropped
//                        when it begins with ".vesk$" (our own calls)
// A frame with another token is ordinary text. The kernel's console shows
// these frames where R waits for the application's next line, never R's
// own prompts, which are the user's: what code prints ("+ ", "Browse[1]> ",
// R's prompt echoed by source(echo = TRUE)) is text wherever it stands.
// Positions are UTF-16 units; only LF ends a line.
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
        qsizetype length = 0; // of the whole frame
        RPrompt prompt = RPrompt::ready();
    };

    // The length of the longest prefix of `bytes` that does not end inside a
    // UTF-8 sequence.
    static qsizetype completeUTF8Prefix(QByteArrayView bytes) noexcept;
    // The prompt frame that `text` (starting at an STX) begins with.
    Match matchPrompt(QStringView text) const noexcept;

private:
    void scan(QList<RStreamEvent> &out);

    QString m_token;
    QString m_readyPrompt;
    QString m_continuationPrompt;
    // An incomplete UTF-8 sequence at the end of the input (at most 3 bytes).
    QByteArray m_bytes;
    // Decoded input not yet consumed: between calls, only an unfinished
    // frame, prompt or echo line.
    QString m_buffer;
    bool m_expectingEcho = false;
};

} // namespace vesk
