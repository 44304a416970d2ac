// How common code reports trouble in a program that is neither the engine nor a module.

#include "common/errors.h"

#include <cstdio>
#include <cstdlib>

namespace Sys {

void Drop(std::string_view message) {
    throw DropErr{true, std::string(message)};
}

void Error(std::string_view message) {
    Notice(message);
    std::exit(EXIT_FAILURE);
}

void Notice(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

void Warn(std::string_view message) {
    Notice(message);
}

} // namespace Sys
