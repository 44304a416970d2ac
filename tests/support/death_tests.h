#pragma once

#include <gtest/gtest.h>

#include <string>

namespace Testing {

/// Until the scope is left, each death test runs in a fresh process of this test program (gtest's "threadsafe"
/// style), and then the style that was found comes back: a fork of a process that has threads by now may start none
/// under the thread sanitizer.
class [[nodiscard]] ThreadsafeDeathTests {
public:
    ThreadsafeDeathTests() : style_(GTEST_FLAG_GET(death_test_style)) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    ~ThreadsafeDeathTests() { GTEST_FLAG_SET(death_test_style, style_); }
    ThreadsafeDeathTests(const ThreadsafeDeathTests&) = delete;
    ThreadsafeDeathTests& operator=(const ThreadsafeDeathTests&) = delete;

private:
    std::string style_;
};

} // namespace Testing
