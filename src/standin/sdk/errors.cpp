// How common code reports trouble inside a module.

#include "common/errors.h"

#include "abi/common_messages.h"
#include "standin/sdk/module.h"

namespace Sys {
namespace {

/// The console, the terminal and the log file.
constexpr int ALL_LOG_TARGETS = 7;

} // namespace

void Drop(std::string_view message) {
    throw DropErr{true, std::string(message)};
}

// A module may share the engine's process, so it never ends that.
void Error(std::string_view message) {
    Drop(message);
}

void Notice(std::string_view message) {
    Module::Call<VM::DispatchLogEventMsg>(message, ALL_LOG_TARGETS);
}

void Warn(std::string_view message) {
    Notice(Str::Format("^3Warn: %s", message));
}

} // namespace Sys
