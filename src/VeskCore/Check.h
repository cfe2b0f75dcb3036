#pragma once

#include <QLoggingCategory>

namespace vesk {

// The logging category of the area a source file is in: "vesk." and its
// folder under src/Vesk or src/VeskCore in lower case ("vesk.keys" for
// src/Vesk/Keys/…, "vesk.r" for src/VeskCore/R/…), "vesk.core" for the
// files at a library's root. Warnings show unless switched off.
const QLoggingCategory &areaCategory(const char *file);

// Logs a failed VESK_CHECK as a warning under the file's area.
void reportFailedCheck(const char *condition, const char *file, int line);

} // namespace vesk

// VESK_CHECK(condition, action): what should not happen in the field. When
// the condition fails it is logged under the area's category and `action`
// runs (a return with a fallback, a `continue`), and the program goes on:
// a trusted index or state that went stale never takes the window down.
// The `if … else` form lets `action` be `break` or `continue` of the
// caller's loop.
#define VESK_CHECK(condition, action)                                                                                  \
    if (Q_LIKELY(condition)) {                                                                                         \
    } else {                                                                                                           \
        ::vesk::reportFailedCheck(#condition, __FILE__, __LINE__);                                                     \
        action;                                                                                                        \
    }                                                                                                                  \
    do {                                                                                                               \
    } while (false)
