#pragma once

// The one check every fuzz entry makes: a broken property aborts, which libFuzzer reports
// as a crash with the input that caused it.

#include <cstdlib>

namespace qv_fuzz {

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace qv_fuzz
