#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace Testing {

/// Runs `body` in a fresh process of this test program, in which no other test has run: the test starts there anew and
/// runs up to here. For what a library or the engine does or keeps once in a process, such as a driver reading its
/// settings from the environment. The body fails there as it would here.
inline void InOwnProcess(const std::function<void()>& body) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            // Seen by the test here, so that a process that ends early, even with success, fails it.
            std::fputs("The body has run to its end\n", stderr);
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "The body has run to its end");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace Testing
