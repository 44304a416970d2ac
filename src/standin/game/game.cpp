#include "standin/game/game.h"

#include <algorithm>

#include "abi/user_command.h"

namespace Game {

std::tuple<std::vector<netField_t>, int32_t> NetcodeTables() {
    constexpr int32_t FLOAT = netField_t::FLOAT;
#define FIELD(name, bits) {#name, offsetof(PlayerState, name), bits}
    // What changes most often comes first, since a delta ends at its last change.
    std::vector<netField_t> fields = {
        FIELD(commandTime, 32),
        FIELD(origin.x, FLOAT),
        FIELD(origin.y, FLOAT),
        FIELD(origin.z, FLOAT),
        FIELD(velocity.x, FLOAT),
        FIELD(velocity.y, FLOAT),
        FIELD(velocity.z, FLOAT),
        FIELD(viewAngles.x, FLOAT),
        FIELD(viewAngles.y, FLOAT),
        FIELD(eventSequence, 8),
        FIELD(event, 8),
        FIELD(onGround, 1),
        FIELD(deltaAngles[PITCH], 16),
        FIELD(deltaAngles[YAW], 16),
        FIELD(viewHeight, -8),
        FIELD(clientNum, 8),
    };
#undef FIELD
    return {fields, sizeof(PlayerState)};
}

Vec3 ViewAngles(const PlayerState& player, const std::array<int32_t, 3>& commandAngles) {
    auto degrees = [&](int axis) {
        return ShortToAngle(static_cast<int16_t>(commandAngles[axis] + player.deltaAngles[axis]));
    };
    return {std::clamp(degrees(PITCH), -MAX_PITCH, MAX_PITCH), degrees(YAW), 0};
}

} // namespace Game
