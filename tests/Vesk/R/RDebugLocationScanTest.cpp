// R's "debug at FILE#LINE: …" lines found in output chunks cut anywhere.
#include "R/RDebugLocationScan.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace debug_location_scan_test {

using Location = SessionEvent::DebugLocation;

// Feeds the chunks in turn; the last location found.
std::optional<Location> scanAll(const QStringList &chunks, QString *carry = nullptr)
{
    // scan() keeps no state: the unfinished end of one chunk comes back as `carry` and must be
    // passed in with the next. A chunk without a location leaves the earlier find in place.
    QString carried;
    std::optional<Location> found;
    for (const QString &chunk : chunks) {
        RDebugLocationScan::Step step = RDebugLocationScan::scan(carried, chunk);
        carried = step.carry;
        if (step.location)
            found = step.location;
    }
    if (carry)
        *carry = carried;
    return found;
}

TEST(RDebugLocationScan, FindsTheLineWhereverTheOutputIsCut)
{
    // The cuts at 0 and at the full size make one chunk empty. The text ends in a prompt without a
    // newline, which must not hide the line before it.
    const QString text = QStringLiteral("[1] 2\ndebug at /home/u/a.R#12: x <- 1\nBrowse[2]> ");
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(scanAll({text.left(cut), text.mid(cut)}), (Location{QStringLiteral("/home/u/a.R"), 12}));
    }
}

TEST(RDebugLocationScan, Lines)
{
    struct Case {
        const char *name;
        QStringList chunks;
        std::optional<Location> location;
    };
    // The 5000 characters are dropped instead of carried, yet the newline opening the next chunk
    // still ends that line, so the location after it counts as starting a line. A location is
    // reported only once its own line has ended.
    const Case cases[] = {
        {"a comment after the code", {"debug at f.R#3: x <- 1 # note\n"}, Location{"f.R", 3}},
        {"the last of several", {"debug at f.R#3: a\ndebug at g.R#40: b\n"}, Location{"g.R", 40}},
        {"a line not yet ended", {"debug at f.R#3: a"}, std::nullopt},
        {"not at a line's start", {"say debug at f.R#3: a\n"}, std::nullopt},
        {"no line number", {"debug at f.R#: a\n"}, std::nullopt},
        {"after a line too long to carry", {QString(5000, u'x'), "\ndebug at f.R#7: y\n"}, Location{"f.R", 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scanAll(c.chunks), c.location);
    }

    QString carry;
    scanAll({"out\n", QString(5000, u'x')}, &carry);
    EXPECT_EQ(carry, QString()) << "a long unfinished line is no location";
    // The finished line "out" is not carried, only the beginning that may still become a location.
    scanAll({"out\ndebug at f.R#3"}, &carry);
    EXPECT_EQ(carry, QStringLiteral("debug at f.R#3"));
}

} // namespace debug_location_scan_test
