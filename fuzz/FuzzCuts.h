#pragma once

// Shared by the fuzz targets: where to cut an input into the pieces a
// stream delivers, and how a target says a property failed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Piece lengths drawn from a seed the input itself gives, so that the
// fuzzer's mutations move the cuts as well as the bytes.
class FuzzCuts {
public:
    explicit FuzzCuts(uint32_t seed) : m_state(seed * 2654435761u + 1u), m_limit(1 + seed % 31) {}

    // The next piece's length: 1 to a limit the seed chose (1 means every
    // unit alone).
    size_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return 1 + m_state % m_limit;
    }

private:
    uint32_t m_state;
    uint32_t m_limit;
};

// A broken property ends the run like a crash does, naming itself, so that
// libFuzzer keeps the input.
[[noreturn]] inline void fuzzFailure(const char *property)
{
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

#define FUZZ_CHECK(condition, property) \
    do {                                 \
        if (!(condition))                \
            fuzzFailure(property);       \
    } while (false)
