// SPDX-License-Identifier: GPL-3.0-or-later
// These tests clear the program's settings key and the run list of the current user. They run
// only where CTest runs them: in a private Wine prefix made for them, never on a user's own
// registry.

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

int main(int argc, char** argv)
{
    const char* scratch = std::getenv("TOVALIN_SCRATCH_REGISTRY");
    if (scratch == nullptr || std::string(scratch) != "1") {
        std::fputs("These tests clear registry keys of the current user; they run only with "
                   "TOVALIN_SCRATCH_REGISTRY=1 in a private Wine prefix (ctest sets both).\n",
                   stderr);
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
