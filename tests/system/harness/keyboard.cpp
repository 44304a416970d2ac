/*
 * Drives the keyboard by running xdotool once for each call and waiting until it ends.
 */
#include "system/harness/keyboard.h"

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace Testing {

void Xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    const ChildProcess program({.command = std::move(arguments)});
    // A failed assertion returns from this function alone, so the caller runs on.
    ASSERT_EQ(program.Wait(), 0) << program.Output();
}

void Keys(std::initializer_list<std::string> names) {
    std::vector<std::string> arguments = {"key", "--clearmodifiers"};
    arguments.insert(arguments.end(), names);
    Xdotool(arguments);
}

void Type(const std::string& text) {
    Xdotool({"type", "--delay", "20", text});
}

} // namespace Testing
