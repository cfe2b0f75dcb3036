#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <iosfwd>
#include <optional>

namespace vesk {

// A request for the user's consent before agent code runs or packages are
// installed.
struct AgentApproval {
    enum class Kind { RunCode, Install };
    enum class Decision { Pending, Approved, Rejected };

    QUuid id;
    Kind kind = Kind::RunCode;
    // The R code to run; for an installation the code that installs. An
    // approval with an edit replaces it with the user's code.
    QString code;
    std::optional<QString> purpose;
    Decision decision = Decision::Pending;

    friend bool operator==(const AgentApproval &, const AgentApproval &) = default;
};

size_t qHash(const AgentApproval &approval, size_t seed = 0) noexcept;
void PrintTo(const AgentApproval &approval, std::ostream *os);

} // namespace vesk
