#pragma once

namespace Cvar {

/// The values cross to the gamelogic modules.
enum cvarFlags : int {
    NONE = 0,
    ARCHIVE = 0x1,       ///< Becomes ARCHIVED once it is set
    USER_INFO = 0x2,     ///< Part of the client's user info string
    SERVER_INFO = 0x4,   ///< Part of the server info string
    SYSTEM_INFO = 0x8,   ///< Part of the system info string
    SET_AT_START = 0x10, ///< Only the command line and forced sets change it
    LEGACY_LATCH = 0x20, ///< A change reaches the cvar_t at the next Cvar_Get
    READ_ONLY = 0x40,    ///< Only forced sets change it
    USER_CREATED = 0x80, ///< Owned by no code, and so exempt from every protection
    TEMPORARY = 0x100,   ///< Never archived
    CHEAT = 0x200,       ///< Held at its default while cheats are off
    GAME = 0x800,        ///< The engine's, and a game's to change: a module may set it (Trust::MaySetCvar)
    SECRET = 0x1000,     ///< Holds a credential: a module reads it empty (Trust::MayReadCvar)
    ARCHIVED = 0x4000,   ///< Saved in the configuration file
    LATCHED = 0x8000,    ///< A change waits for the owner's next Cvar::Latch
};

/// Either of these in cvar_modifiedFlags means that the configuration file is out of date.
constexpr int ARCHIVE_FLAGS = ARCHIVE | ARCHIVED;

} // namespace Cvar
