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
    // What became of an approved request, as far as this session saw it:
    // nothing yet, its run under way, or its run's end. Not saved.
    enum class Progress { None, Running, Succeeded, Failed };
    Progress progress = Progress::None;
    // Why the run failed, in R's words.
    std::optional<QString> failure;

    friend bool operator==(const AgentApproval &, const AgentApproval &) = default;
};

size_t qHash(const AgentApproval &approval, size_t seed = 0) noexcept;
void PrintTo(const AgentApproval &approval, std::ostream *os);

} // namespace vesk
