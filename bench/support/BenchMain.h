#pragma once

#include <functional>

namespace vesk::bench {

// What one benchmark program adds to the one main all of them share (the
// application object, SIGPIPE ignored, an offscreen platform unless the run
// names one, Qt's test locations, Google Benchmark's arguments and runs),
// each step optional. A program sets it once, from a static initializer:
//
//     static const bool set = bench::setProgram({.before = [] { … }});
struct Program {
    // First of all, before the application object: a status of 0 or more
    // ends the program with it (the program started as a stand-in of its
    // own), -1 goes on.
    std::function<int(int argc, char **argv)> early = {};
    // Once the application object is made and the arguments read, before
    // the runs: a fixture's set-up, benchmarks registered by hand.
    std::function<void()> before = {};
    // After the runs, while the application object still exists: what must
    // go before it (a window and its R), figures printed.
    std::function<void()> after = {};
};

bool setProgram(Program program);

} // namespace vesk::bench
