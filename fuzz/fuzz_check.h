// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A property a fuzz target holds its input to. A broken one stops the run with the reason,
// and libFuzzer keeps the input that broke it. Unlike assert, it does not vanish with NDEBUG.

#include <cstdio>
#include <cstdlib>

namespace tovalin::fuzz {

inline void Require(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz property broken: %s\n", property);
        std::abort();
    }
}

} // namespace tovalin::fuzz
