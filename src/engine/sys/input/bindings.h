#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "abi/key.h"
#include "common/command_args.h"
#include "engine/core/trust.h"
#include "engine/filesystem/handles.h"

namespace Cmd {
class Environment;
}

// The commands that keys run, for each team of the local player. Main thread only.
namespace Keyboard {

/// The binding teams; a team binding wins over the default one.
enum BindTeam : int { BIND_TEAM_DEFAULT, BIND_TEAM_ALIENS, BIND_TEAM_HUMANS, BIND_TEAM_SPECTATORS, NUM_BIND_TEAMS };

/// Indexed by binding team.
inline constexpr std::array<std::string_view, NUM_BIND_TEAMS> teamName = {"default", "aliens", "humans", "spectators"};

/// The binding team of the local player; spectators until the client learns the team.
extern int bindTeam;

/// A binding line that came while video was down, and the environment that it is to run in, as the one that it came in
/// would have set it (Cmd::MakersEnvironment).
struct DeferredBind {
    std::string line;
    Cmd::Environment* env;
};

/// The binding lines that came while video was down, in order, for BufferDeferredBinds.
extern std::vector<DeferredBind> deferredBindCommands;

/// A team given by number (0 to 3) or by the beginning of its name; -1 for none.
int GetTeam(std::string_view text);

/// Who made a binding, as the environment of the command or call that made it says (Cmd::storedEnvironment): the
/// user, or a module. The menu's bindings are the player's own choices, so they are the user's.
struct BindingMaker {
    Trust::Maker who = Trust::Maker::USER;
    /// The start of the module that made it, whose budget it counts in.
    uint64_t start = 0;
    /// Where it runs: the module's environment (Cmd::MakersEnvironment), else null for the one that runs it.
    Cmd::Environment* env = nullptr;
};

/// Whether the running command may see the text of a binding that `maker` made: a stranger sees only its own, as the
/// user's may hold what the user keeps to himself.
bool MaySee(const BindingMaker& maker);

/// Sets one team's binding, or clears it when `text` is empty. Team -1 sets the default binding and clears the
/// others. An invalid key is ignored. A binding that a module sets is the module's: it runs in its environment, it
/// counts in what its start keeps (Cmd::Environment::KeepRecord: past that it is refused, with one warning for each
/// start), and it is never saved, while the user's binding that it hides is (BindingLines).
void SetBinding(Key key, int team, std::string_view text);

/// Clears every binding of every team, as SetBinding would clear each.
void ClearBindings();

/// The keys that open and close the console, read from "cl_consoleKeys" again after each change of it.
const std::vector<Key>& GetConsoleKeys();

/// The lines of the bindings file after its comment: "unbindall", then one command for each of the user's bindings,
/// sorted. A module's binding is not among them: the file runs as the user's.
std::vector<std::string> BindingLines();

/// Writes BindingLines to a file opened for writing.
void WriteBindings(fileHandle_t file);

/// Whether a binding command has to wait, since key names cannot be read before video is up. If so, keeps the
/// command line for later.
bool DeferBindCommand(const Cmd::Args& args);

/// Queues the binding lines that waited, once video is up.
void BufferDeferredBinds();

/// Runs the binding lines that waited, in order, once video is up; input start-up calls it, so that they apply
/// before anything uses the keys.
void RunDeferredBinds();

} // namespace Keyboard

/// One key's state: whether it is held, and its binding for each team.
struct gkey_t {
    bool down = false;
    /// What runs. Never empty when engaged.
    std::array<std::optional<std::string>, Keyboard::NUM_BIND_TEAMS> binding;
    /// Who made each binding, and so where it runs.
    std::array<Keyboard::BindingMaker, Keyboard::NUM_BIND_TEAMS> maker = {};
    /// The user's own bindings, which the file keeps: those that run, but where a module's binding hides the user's,
    /// the user's.
    std::array<std::optional<std::string>, Keyboard::NUM_BIND_TEAMS> users;
};

/// Every key that has been pressed, bound or asked about. Entries are never removed.
extern std::unordered_map<Keyboard::Key, gkey_t> keys;

/// Set by every change of the user's bindings, which the file keeps; cleared by whoever writes the file.
extern bool bindingsModified;
