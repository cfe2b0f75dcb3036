#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

namespace vesk {

// The Claude Code CLI's standard output cut into lines as it arrives in
// chunks: each complete line once, without its break and decoded from
// UTF-8 (invalid bytes become U+FFFD); empty lines are left out. Where
// the chunks were cut never changes the lines.
class AgentStreamLines {
public:
    QStringList append(QByteArrayView chunk);
    // The unfinished line at the end, once the output is over.
    QStringList finish();

private:
    QByteArray m_buffer;
};

} // namespace vesk
