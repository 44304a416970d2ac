/*
 * Answers the calls through which cgame follows the game: the newest snapshot's number, the
 * snapshots and user commands themselves, and the values that it sets for later commands.
 * ServeGameState ties each message to its handler. Fetching a snapshot does more than read:
 * TakeServerCommands first runs the server commands that came before it, which moves
 * clc.lastExecutedServerCommand on and can change `cl`. In a reply that is a pair, a leading false
 * means that the item is no longer kept or not valid, while a number from the future drops.
 */
#include <bit>

#include "abi/cgame_syscalls.h"
#include "common/command_args.h"
#include "common/errors.h"
#include "common/text.h"
#include "engine/client/cgame/calls.h"
#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/cgame/server_commands.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/screen.h"
#include "engine/vm/buffer_size.h"

namespace CGameCall {
namespace {

/// Runs the server commands up to number `last` that have not run yet, and returns those that cgame is to see.
std::vector<std::string> TakeServerCommands(int last) {
    int& executed = clc.lastExecutedServerCommand;
    // The ring holds the last MAX_RELIABLE_COMMANDS commands, so a larger gap means that the next
    // one to run has been overwritten. With 10 executed, command 11 is still there up to sequence
    // 10 + MAX_RELIABLE_COMMANDS. The subtraction is done in 64 bits so that it cannot overflow.
    if (int64_t{clc.serverCommandSequence} - executed > MAX_RELIABLE_COMMANDS) {
        // A recording can begin in the middle of a game.
        if (!clc.demoplaying)
            Sys::Drop("CL_FillServerCommand: a reliable command was cycled out");
        // The lost commands count as run. The maximum keeps a request for an older snapshot from
        // moving the number back.
        executed = std::max(executed, last);
        return {};
    }
    // Past the last command received, the ring would yield old text as if it were new.
    if (clc.serverCommandSequence < last)
        Sys::Drop("CL_FillServerCommand: requested a command not received");

    std::vector<std::string> commands;
    while (executed < last) {
        // The number advances before the command is handled, so one that drops, such as
        // "disconnect", is not run a second time.
        const std::string& text = clc.serverCommands[++executed];
        if (std::string newText = text; CL_HandleServerCommand(text, newText))
            commands.push_back(std::move(newText));
    }
    return commands;
}

// A second request for the same snapshot brings no server commands, since the first has taken
// them.
std::pair<bool, snapshot_t> GetSnapshot(int number) {
    if (number > cl.snap.messageNum)
        Sys::Drop("CL_GetSnapshot: snapshotNumber > cl.snapshot.messageNum");
    const clSnapshot_t& kept = cl.snapshots[number];
    // With message 100 the newest and 32 kept, 69 is the oldest that can be had; the slot of 68
    // has gone to message 100.
    if (int64_t{cl.snap.messageNum} - number >= SNAPSHOTS_KEPT || !kept.valid)
        return {};

    return {true, snapshot_t{.flags = kept.snapFlags,
                             .ping = kept.ping,
                             .serverTime = kept.serverTime,
                             .areaMask = std::bit_cast<areaMask_t>(kept.areamask),
                             .playerState = kept.ps,
                             .entities = kept.entities,
                             .serverCommands = TakeServerCommands(kept.serverCommandNum)}};
}

std::pair<bool, usercmd_t> GetUserCmd(int number) {
    if (number > cl.cmdNumber)
        Sys::Drop("CL_GetUserCmd: %i >= %i", number, cl.cmdNumber);
    // With command 200 the latest and 64 kept, 137 is the oldest that is returned.
    if (int64_t{cl.cmdNumber} - number >= USER_COMMANDS_KEPT)
        return {};
    return {true, cl.cmds[number]};
}

void SetUserCmdValue(int value, int flags, float sensitivityScale) {
    cl.cgameUserCmdValue = value;
    cl.cgameFlags = flags;
    cl.cgameSensitivity = sensitivityScale;
}

} // namespace

void ServeGameState(IPC::Dispatcher& call) {
    call.On<CG_SEND_CLIENT_COMMAND>(CL_QueueReliableCommand);
    call.On<CG_UPDATE_SCREEN>(SCR_UpdateScreen);
    call.On<CG_GET_CURRENT_SNAPSHOT_NUMBER>([] { return std::pair{cl.snap.messageNum, cl.snap.serverTime}; });
    call.On<CG_GET_SNAPSHOT>(GetSnapshot);
    call.On<CG_GET_CURRENT_CMD_NUMBER>([] { return cl.cmdNumber; });
    call.On<CG_GET_USER_CMD>(GetUserCmd);
    call.On<CG_SET_USER_CMD_VALUE>(SetUserCmdValue);
    // The text ends at its first NUL, and the limit applies to the quoted result, not to the text
    // that came in.
    call.On<CG_QUOTE_STRING>([](int size, const std::string& text) {
        return Cmd_QuoteString(Str::UpToNul(text)).substr(0, VM::RoomInBuffer(size));
    });
    call.On<CG_ON_TEAM_CHANGED>(CL_OnTeamChanged);
}

} // namespace CGameCall
