#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "support/death_tests.h"

namespace Testing {

/// Runs `body` in a fresh process of this test program, in which no other test has run: the test starts there anew and
/// runs up to here. For what a library or the engine does or keeps once in a process, such as a driver reading its
/// settings from the environment. The body fails there as it would here.
inline void InOwnProcess(const std::function<void()>& body) {
    const ThreadsafeDeathTests freshProcess;
    EXPECT_EXIT(
        {
            body();
            // Seen by the test here, so that a process that ends early, even with success, fails it.
            std::fputs("The body has run to its end\n", stderr);
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "The body has run to its end");
}

} // namespace Testing
