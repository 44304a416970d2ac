#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Who the engine acts for, and the one rule of what a stranger may do. A module may come from any server, and so may
// a server's system info: they are strangers, and may do only what is their own or what the engine names as a game's
// to do. The engine and the user do everything else. Every route by which a stranger changes, reads or runs something
// asks here: its calls, the commands that it queues, and what follows from them.
namespace Trust {

/// Who made a record (a cvar, an alias, a key binding) or asks for something now.
enum class Maker : uint8_t {
    ENGINE,      ///< The engine's own code
    USER,        ///< The user: the console, the terminal, the configuration files, the command line
    SGAME,       ///< The server's game module
    CGAME,       ///< The client's game module while it is on its way to a game or in one
    MENU,        ///< The client's game module outside a game, from the user's own paks
    SYSTEM_INFO, ///< A server's system info
};

/// The engine and the user are one side; everyone else is a stranger.
constexpr bool IsStranger(Maker who) {
    return who != Maker::ENGINE && who != Maker::USER;
}

/// As messages name it: "SGame", "CGame", "Menu", "system info", "engine", "user".
std::string_view Name(Maker who);

/// What all strangers together may make the engine keep, across every start of every module: the bytes of the cvars,
/// aliases, commands and bindings that they made and that are still there. Each start has budgets of its own below it.
inline constexpr size_t MAX_KEPT_BYTES = size_t{64} << 20;

/// Counts `bytes` more that a stranger makes the engine keep, unless that passes MAX_KEPT_BYTES.
bool Keep(size_t bytes);
/// Gives back what Keep counted, when the record goes or shrinks.
void GiveBack(size_t bytes);
/// What strangers hold now.
size_t Kept();

/// Whether `who` may change a cvar that `maker` made and that carries the flags `flags` (Cvar::cvarFlags): a stranger
/// changes what it made; a module also the engine's cvars that are a game's to change (Cvar::GAME), a server's system
/// info what it publishes (Cvar::SYSTEM_INFO). Nobody is a stranger to a name that does not exist yet.
bool MaySetCvar(Maker who, Maker maker, int flags);

/// Of the flags `flags` (Cvar::cvarFlags), those that a stranger may give a cvar of its own, as it registers it or
/// later: how the cvar is saved, published, protected and latched, and the bits that name nothing. Never that the user
/// made it (Cvar::USER_CREATED, which would exempt it from every protection), that it is a game's to change
/// (Cvar::GAME), which the engine alone says, nor that it holds a credential (Cvar::SECRET), which its maker would then
/// read empty.
int OwnCvarFlags(int flags);

/// Whether `who` may add the flags `flags` (Cvar::cvarFlags) to a cvar that `maker` made and that it may set: a
/// stranger adds to what it made only OwnCvarFlags, and to what it did not make only what saves it
/// (Cvar::ARCHIVE_FLAGS).
bool MayAddCvarFlags(Maker who, Maker maker, int flags);

/// Whether `who` may read a cvar's value: a stranger reads no secret (Cvar::SECRET).
bool MayReadCvar(Maker who, int flags);

/// Whose are the player's input choices, key bindings and console keys, that `who` makes: the menu's, from the user's
/// own paks with no server, are the player's own; any other stranger's are its own.
constexpr Maker ChooserOfInput(Maker who) {
    return who == Maker::MENU ? Maker::USER : who;
}

/// The one folder of the home path in which a module writes, lists, moves and deletes its files: its game's, where the
/// engine runs nothing, neither the configuration (config/) nor paks (pkg/). What each start of a module writes is
/// bounded too (FS::WriteBudget).
inline constexpr std::string_view MODULES_FOLDER = "game";

/// Whether `who` may run a command of the flags `commandFlags` (Cmd::cmdFlags): a stranger runs only what acts within
/// its game (Cmd::FLAG_GAME); the menu also what chooses a game (Cmd::FLAG_MENU), and the server's game what changes
/// its level (Cmd::FLAG_LEVEL).
bool MayRun(Maker who, int commandFlags);

} // namespace Trust
