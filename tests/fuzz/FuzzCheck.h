#pragma once

#include <cstdio>
#include <cstdlib>

// A property every input must keep; a broken one stops the run like a crash, so libFuzzer keeps
// the input and the replay test fails on it.
#define QUORVI_FUZZ_CHECK(condition)                                                     \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                \
        }                                                                                \
    } while (false)
