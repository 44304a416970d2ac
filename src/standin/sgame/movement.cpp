#include "standin/sgame/movement.h"

#include <algorithm>

namespace {

// In units and seconds.
constexpr float WALK_SPEED = 260;
constexpr float JUMP_SPEED = 280;
constexpr float STEP_HEIGHT = 18;
constexpr float STRIDE = 96;

/// How quickly the velocity takes on the wanted one, per second.
constexpr float GROUND_GRIP = 12;
constexpr float AIR_GRIP = 1.5f;

/// Ground is no steeper than this, as the height of its normal.
constexpr float MIN_GROUND_NORMAL = 0.7f;

/// Longer commands are run in pieces, and the time of a client that has stalled is mostly lost.
constexpr int MAX_STEP_MS = 20;
constexpr int MAX_COMMAND_MS = 500;

constexpr Vec3 UP(0, 0, 1);

struct Motion {
    Vec3 origin;
    Vec3 velocity;
};

/// Moves for a time, gliding along whatever is in the way.
Motion Slide(const Level& level, Motion motion, float seconds) {
    constexpr int MAX_BUMPS = 4;
    for (int bump = 0; bump < MAX_BUMPS && seconds > 0; bump++) {
        Trace trace = level.SweepPlayer(motion.origin, motion.velocity * seconds);
        motion.origin += motion.velocity * seconds * trace.fraction;
        // A little more than the part that runs into the side, so that the next sweep clears it.
        motion.velocity -= trace.normal * glm::dot(motion.velocity, trace.normal) * 1.001f;
        seconds *= 1 - trace.fraction;
    }
    return motion;
}

/// Lowers the origin onto ground that is within `depth`, if there is any.
bool Settle(const Level& level, Vec3& origin, float depth) {
    Trace trace = level.SweepPlayer(origin, -UP * depth);
    bool ground = trace.normal.z >= MIN_GROUND_NORMAL;
    if (ground)
        origin.z -= depth * trace.fraction;
    return ground;
}

/// Slides at a step's height above the ground and comes down again, which climbs and descends stairs.
Motion Walk(const Level& level, Motion start, float seconds) {
    float lift = STEP_HEIGHT * level.SweepPlayer(start.origin, UP * STEP_HEIGHT).fraction;
    Motion stepped = Slide(level, {start.origin + UP * lift, start.velocity}, seconds);
    return Settle(level, stepped.origin, lift + STEP_HEIGHT) ? stepped : Slide(level, start, seconds);
}

Vec2 WantedVelocity(float yaw, const usercmd_t& command) {
    Axis axis = AnglesToAxis({0, yaw, 0});
    Vec2 wish = (axis[0] * float(command.forwardmove) - axis[1] * float(command.rightmove)) / float(INT8_MAX);
    return wish * WALK_SPEED / std::max(glm::length(wish), 1.0f);
}

void Step(const Level& level, Game::PlayerState& player, const usercmd_t& command, float seconds) {
    float grip = 1 - std::exp(-seconds * (player.onGround ? GROUND_GRIP : AIR_GRIP));
    Vec2 ahead = glm::mix(Vec2(player.velocity), WantedVelocity(player.viewAngles[YAW], command), grip);
    player.velocity = Vec3(glm::length(ahead) < 1 ? Vec2(0) : ahead, player.onGround ? 0 : player.velocity.z);

    if (player.onGround && command.upmove > 0) {
        player.onGround = false;
        player.velocity.z = JUMP_SPEED;
        PlayEvent(player, Game::SOUND_JUMP);
    }
    // A map without brushes has nothing to stand on.
    if (!player.onGround && level.map.HasBrushes())
        player.velocity.z -= level.gravity * seconds;

    Motion before{player.origin, player.velocity};
    Motion after = player.onGround ? Walk(level, before, seconds) : Slide(level, before, seconds);
    player.onGround = before.velocity.z <= 0 && Settle(level, after.origin, 1);
    player.origin = after.origin;
    player.velocity = after.velocity;
}

/// A step sounds at the pace of a player that walks at full speed.
bool PassesStride(int fromTime, int toTime) {
    constexpr int STRIDE_MS = static_cast<int>(1000 * STRIDE / WALK_SPEED);
    return fromTime / STRIDE_MS != toTime / STRIDE_MS;
}

} // namespace

void MovePlayer(const Level& level, Game::PlayerState& player, const usercmd_t& command) {
    // Looking further up or down than a neck allows must not wind up, or the view would stick on the way back.
    player.viewAngles = Game::ViewAngles(player, command.angles);
    if (std::abs(player.viewAngles[PITCH]) == Game::MAX_PITCH)
        player.deltaAngles[PITCH] = (AngleToShort(player.viewAngles[PITCH]) - command.angles[PITCH]) & 0xFFFF;

    // A client that claims a time in the future would move faster than the others.
    int time = std::clamp(command.serverTime, level.time - MAX_COMMAND_MS, level.time + MAX_COMMAND_MS);
    for (int left = std::min(time - player.commandTime, MAX_COMMAND_MS); left > 0; left -= MAX_STEP_MS)
        Step(level, player, command, std::min(left, MAX_STEP_MS) / 1000.0f);

    if (player.onGround && glm::length(player.velocity) > WALK_SPEED / 3 && PassesStride(player.commandTime, time))
        PlayEvent(player, Game::SOUND_STEP);
    player.commandTime = std::max(player.commandTime, time);
}
