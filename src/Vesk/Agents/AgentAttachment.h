#pragma once

#include "R/RErrorInfo.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <iosfwd>
#include <optional>
#include <variant>

namespace vesk {

// A context item of a user's message: a chip in the composer.
struct AgentAttachment {
    struct Code {
        QString code;
        QString source; // where it comes from, such as a script's title
        friend bool operator==(const Code &, const Code &) = default;
    };
    struct Object {
        QString name;
        friend bool operator==(const Object &, const Object &) = default;
    };
    struct Plot {
        qint64 page = 0;
        friend bool operator==(const Plot &, const Plot &) = default;
    };
    struct Error {
        RErrorInfo info;
        std::optional<QString> code; // the code that failed, when known
        friend bool operator==(const Error &, const Error &) = default;
    };
    // An attachment of a restored conversation: only its kind word and
    // label survive saving.
    struct Saved {
        QString kind;
        QString label;
        friend bool operator==(const Saved &, const Saved &) = default;
    };
    using Kind = std::variant<Code, Object, Plot, Error, Saved>;

    QUuid id;
    Kind kind;

    // The chip's text.
    QString label() const;
    // The name of the symbol image shown on the chip.
    QString symbol() const;

    friend bool operator==(const AgentAttachment &, const AgentAttachment &) = default;
};

size_t qHash(const AgentAttachment::Kind &kind, size_t seed = 0) noexcept;
size_t qHash(const AgentAttachment &attachment, size_t seed = 0) noexcept;
void PrintTo(const AgentAttachment &attachment, std::ostream *os);

} // namespace vesk
