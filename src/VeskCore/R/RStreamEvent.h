#pragma once

#include "JSONValue.h"
#include "R/RDecodedEvent.h"
#include "R/RPrompt.h"

#include <QString>

#include <iosfwd>
#include <memory>

namespace vesk {

// One piece of R's standard output as the stream parser cuts it: ordinary
// text, a decoded kernel event, a prompt, an echoed input line, or the JSON
// text of an event frame that did not parse.
class RStreamEvent {
public:
    enum class Kind { Text, Event, Prompt, Echo, Malformed };

    static RStreamEvent text(QString text) { return RStreamEvent(Kind::Text, std::move(text)); }
    static RStreamEvent event(JSONValue value);
    // A kernel event with what the process's event decoder made of it.
    static RStreamEvent event(JSONValue value, std::shared_ptr<const RDecodedEvent> decoded);
    static RStreamEvent prompt(RPrompt prompt);
    static RStreamEvent echo(QString line) { return RStreamEvent(Kind::Echo, std::move(line)); }
    static RStreamEvent malformed(QString json) { return RStreamEvent(Kind::Malformed, std::move(json)); }

    Kind kind() const noexcept { return m_kind; }
    // The text of a text, echo or malformed event; empty otherwise.
    const QString &text() const noexcept { return m_text; }
    // The value of a kernel event; null otherwise.
    const JSONValue &value() const noexcept { return m_value; }
    // The prompt of a prompt event; ready otherwise.
    RPrompt prompt() const noexcept { return m_prompt; }
    // What the process's event decoder made of a kernel event; null when it
    // made nothing of it. Left out of comparisons: it follows from value().
    const std::shared_ptr<const RDecodedEvent> &decoded() const noexcept { return m_decoded; }

    friend bool operator==(const RStreamEvent &a, const RStreamEvent &b);
    friend void PrintTo(const RStreamEvent &event, std::ostream *os);

private:
    RStreamEvent(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
    RStreamEvent(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QString m_text;
    JSONValue m_value;
    RPrompt m_prompt = RPrompt::ready();
    std::shared_ptr<const RDecodedEvent> m_decoded;
};

} // namespace vesk
