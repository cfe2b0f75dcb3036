#pragma once

#include "Result.h"

#include <QString>

#include <optional>

namespace vesk {

// A writer that runs again and again (a debounced save) tells the user of
// its failures once for each cause in a row of them, not on every run: the
// row ends with a write that succeeds.
class FailureNotice {
public:
    // True when `result` failed with a cause not told since the last success.
    bool shouldTell(const Result<void> &result)
    {
        if (result) {
            m_told.reset();
            return false;
        }
        if (m_told == result.error().message)
            return false;
        m_told = result.error().message;
        return true;
    }

private:
    std::optional<QString> m_told;
};

} // namespace vesk
