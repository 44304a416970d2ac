#pragma once

#include <string>

#include "common/errors.h"

namespace Testing {

/// The message of the drop that the function raises, or the empty text if it raises none.
std::string DropMessage(auto&& function) {
    try {
        function();
    } catch (const Sys::DropErr& drop) {
        return drop.message;
    }
    return "";
}

} // namespace Testing
