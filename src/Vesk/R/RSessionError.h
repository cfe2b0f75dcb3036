/*
 * Pairs a kind of failure with R's text, and turns the pair into a sentence or a plain Error on
 * demand.
 */
#pragma once

#include "Result.h"

#include <QString>

namespace vesk {

// Why a named request to R failed; its message is what the user reads.
class RSessionError {
public:
    enum class Kind { RError, NotRunning, NoResponse };

    // The kernel's own text.
    static RSessionError rError(QString text) { return RSessionError(Kind::RError, std::move(text)); }
    static RSessionError notRunning() { return RSessionError(Kind::NotRunning, QString()); }
    static RSessionError noResponse() { return RSessionError(Kind::NoResponse, QString()); }

    Kind kind() const noexcept { return m_kind; }
    QString message() const
    {
        switch (m_kind) {
        case Kind::RError: return m_text;
        case Kind::NotRunning: return QStringLiteral("R is not running.");
        case Kind::NoResponse: return QStringLiteral("R did not answer.");
        }
        // Needed because the switch has no default: a value outside the enumerators would
        // otherwise leave the function without a return.
        return m_text;
    }
    Error toError() const { return Error{message()}; }

    // Compares kind and text, so two rError values with different texts differ, while two
    // noResponse() values are equal.
    friend bool operator==(const RSessionError &, const RSessionError &) = default;

private:
    RSessionError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    // Empty unless the kind is RError; the other kinds' sentences are fixed in message().
    QString m_text;
};

} // namespace vesk
