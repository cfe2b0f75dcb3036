/*
 * Builds the pieces that R's output is cut into, compares them, and prints them readably. Each
 * factory sets the kind and the fields that belong to it and leaves the others at their defaults.
 * Equality can therefore compare fields without first looking at the kind.
 */
#include "R/RStreamEvent.h"

#include <ostream>

namespace vesk {

RStreamEvent RStreamEvent::event(JSONValue value)
{
    RStreamEvent result(Kind::Event);
    result.m_value = std::move(value);
    return result;
}

RStreamEvent RStreamEvent::event(JSONValue value, std::shared_ptr<const RDecodedEvent> decoded)
{
    // The decoded form is attached afterwards and shared, not copied, so events copied from this
    // one point to the same object.
    RStreamEvent result = event(std::move(value));
    result.m_decoded = std::move(decoded);
    return result;
}

RStreamEvent RStreamEvent::prompt(RPrompt prompt)
{
    RStreamEvent result(Kind::Prompt);
    result.m_prompt = prompt;
    return result;
}

bool operator==(const RStreamEvent &a, const RStreamEvent &b)
{
    return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_value == b.m_value
        && a.m_prompt == b.m_prompt;
}

void PrintTo(const RStreamEvent &event, std::ostream *os)
{
    // Control characters are shown escaped so a failing frame is readable.
    auto quoted = [os](const QString &text) {
        *os << '"';
        for (QChar c : text) {
            // The stream would stay in base 16 after std::hex, so std::dec follows at once.
            // Nothing is padded: STX shows as \x2, RS as \x1e.
            if (c.unicode() < 0x20)
                *os << "\\x" << std::hex << int(c.unicode()) << std::dec;
            else
                *os << QString(c).toStdString();
        }
        *os << '"';
    };
    switch (event.m_kind) {
    case RStreamEvent::Kind::Text: *os << "text("; quoted(event.m_text); *os << ")"; break;
    case RStreamEvent::Kind::Echo: *os << "echo("; quoted(event.m_text); *os << ")"; break;
    case RStreamEvent::Kind::Malformed: *os << "malformed("; quoted(event.m_text); *os << ")"; break;
    case RStreamEvent::Kind::Event:
        *os << "event(" << event.m_value.serialized().toStdString() << ")";
        break;
    case RStreamEvent::Kind::Prompt:
        *os << "prompt(";
        PrintTo(event.m_prompt, os);
        *os << ")";
        break;
    }
}

} // namespace vesk
