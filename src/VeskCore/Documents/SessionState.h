#pragma once

#include "Documents/FileStamp.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// A project's document session as stored in its session file: the script
// tabs of a window, in tab order, and which one was selected. The JSON keys
// are fixed by files on users' disks.
struct SessionState {
    struct Tab {
        // Absolute file path; none for an untitled script.
        std::optional<QString> path;
        // Autosave file holding unsaved text; none when there was none.
        std::optional<QString> autosave;
        // The n of an untitled script's title, kept for every tab.
        int untitledIndex = 0;
        std::optional<QString> suggestedName;
        // 1-based lines, ascending.
        std::optional<QList<int>> breakpoints;
        std::optional<FileStamp> stamp;
        // Where the file was before a rename or move that was under way as
        // the session was written: a restore takes it while nothing is at
        // `path` and the file is still there.
        std::optional<QString> movedFrom;

        friend bool operator==(const Tab &, const Tab &) = default;
    };

    QList<Tab> tabs;
    // Index into `tabs`; none when the selected tab was not saved. Not
    // checked against the number of tabs.
    std::optional<int> selectedIndex;

    // Pretty-printed UTF-8 JSON with sorted keys and no nulls; none when a
    // value cannot be written (a stamp date that is not finite).
    std::optional<QByteArray> encoded() const;
    // None for anything but a whole valid session: not JSON, a required key
    // missing, a value of the wrong type anywhere. Unknown keys are ignored.
    static std::optional<SessionState> decode(const QByteArray &data);

    QSet<QString> autosaveNames() const;

    friend bool operator==(const SessionState &, const SessionState &) = default;
};

void PrintTo(const SessionState::Tab &tab, std::ostream *os);
void PrintTo(const SessionState &state, std::ostream *os);

} // namespace vesk
