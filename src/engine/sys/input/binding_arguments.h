#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "abi/key.h"
#include "common/command_args.h"
#include "engine/core/completion.h"

namespace Keyboard {

struct TeamAndKey {
    /// -1 when no team was given.
    int team;
    Key key;
};

/// Reads "[<team>] <key>", or prints through the running command the usage or what is wrong.
std::optional<TeamAndKey> ReadTeamAndKey(const Cmd::Args& args, std::string_view description);

/// Completes "[<team>] <key>": team and key names first, then key names after a team.
Cmd::CompletionResult CompleteTeamAndKey(int argNum, const Cmd::Args& args, std::string_view prefix);

/// The console line that lets the player edit a binding, for "editbind [<team>] <key>": "/bind <key> <binding>", or
/// "/teambind <team name> <key> <binding>" with that team's own binding. Nothing, after a message, for bad arguments.
std::optional<std::string> EditBindLine(const Cmd::Args& args);

} // namespace Keyboard
