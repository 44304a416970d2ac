/*
 * Writes a complete game state as a sequence of commands, with each entity baseline coded as a
 * delta from zeros.
 */
#include "engine/network/game_state.h"

#include "engine/network/delta.h"

void MSG_WriteGameState(msg_t& msg, int serverCommandSequence, std::span<const std::string> configStrings,
                        std::span<const entityState_t> baselines, int clientNum) {
    MSG_WriteByte(msg, svc_gamestate);
    MSG_WriteLong(msg, serverCommandSequence);
    for (size_t index = 0; index < configStrings.size(); index++) {
        if (configStrings[index].empty())
            continue;
        MSG_WriteByte(msg, svc_configstring);
        // Empty strings are skipped, so each string carries its index.
        MSG_WriteShort(msg, static_cast<int>(index));
        MSG_WriteBigString(msg, configStrings[index]);
    }
    const entityState_t nothing{};
    for (const entityState_t& baseline : baselines) {
        if (!baseline.number)
            continue;
        MSG_WriteByte(msg, svc_baseline);
        // Forced, because svc_baseline is already written: a baseline with zeros in all but its
        // number would otherwise add nothing after it.
        MSG_WriteDeltaEntity(msg, &nothing, &baseline, true);
    }
    MSG_WriteByte(msg, svc_EOF);
    MSG_WriteLong(msg, clientNum);
}
