#pragma once

#include "abi/ipc/message.h"

// What every conversation with a gamelogic module has in common.
namespace VM {

/// A module's first message is its handshake: this number in place of an id, then its ABI version, then
/// whether it has changes that break that version.
inline constexpr uint32_t HANDSHAKE_ID = 4;
inline constexpr std::string_view ABI_VERSION = "0.55";

/// The groups of message ids. Each direction numbers the minors of a group on its own.
enum Major : int {
    MAJOR_GAME = 0, ///< Particular to sgame or to cgame
    MAJOR_LEGACY = 1,
    MAJOR_MISC = 2,
    MAJOR_COMMAND = 3,
    MAJOR_CVAR = 4,
    MAJOR_LOG = 5,
    MAJOR_FILESYSTEM = 6,
    MAJOR_COMMAND_BUFFER = 7, ///< cgame only
    MAJOR_LAST = MAJOR_COMMAND_BUFFER,
};

} // namespace VM
