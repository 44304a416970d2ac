#pragma once

#include <string_view>
#include <tuple>
#include <vector>

#include "abi/player_state.h"
#include "common/geometry.h"

// What the sample game's two modules agree on. To the engine these are just numbers.
//
// The one server command is `print <text>`, and the one client command `say <text>`.
namespace Game {

/// An entity's `eType`. Every entity has its place in `origin` and its turn in `angles`.
enum EntityType : int32_t {
    /// `frame` is 1 while it walks.
    ET_PLAYER = 1,
    /// The brush model "*<modelindex>", moved by `origin`.
    ET_DOOR,
    /// A glowing thing that circles in the air. `constantLight` holds red, green, blue and a quarter of the radius,
    /// from its lowest byte up.
    ET_ORB,
    /// Marks the portal surface that lies next to it: a mirror while `origin2` is its `origin`, else a window onto
    /// what a camera at `origin2`, turned by `angles`, sees.
    ET_PORTAL,
};

/// An entity's `loopSound`, and the `event` that it plays once whenever its `eventSequence` changes.
enum Sound : int32_t { SOUND_NONE, SOUND_STEP, SOUND_JUMP, SOUND_DOOR, SOUND_HUM, SOUND_COUNT };

inline constexpr std::string_view SOUND_NAMES[SOUND_COUNT] = {"", "sound/step", "sound/jump", "sound/door",
                                                              "sound/hum"};

/// A player's box around its origin, and how far above that its eyes are.
inline constexpr Bounds PLAYER_BOX{{-15, -15, -24}, {15, 15, 32}};
inline constexpr int VIEW_HEIGHT = 26;

/// How far up or down a player can look, in degrees.
inline constexpr float MAX_PITCH = 89;

/// The game's reading of an OpaquePlayerState. A client is not sent its own entity, so the events are here too.
struct PlayerState {
    Vec3 origin;
    int32_t ping;
    int32_t score;
    Vec3 velocity;
    int32_t onGround;
    int32_t event;
    int32_t eventSequence;
    int32_t spare[9];
    int32_t viewHeight;
    int32_t clientNum;
    int32_t deltaAngles[3];
    Vec3 viewAngles;
    int32_t commandTime;
};
static_assert(offsetof(PlayerState, viewHeight) == offsetof(OpaquePlayerState, viewHeight));
static_assert(sizeof(PlayerState) == MIN_PLAYERSTATE_SIZE);

/// The answer of both modules to GetNetcodeTablesMsg.
std::tuple<std::vector<netField_t>, int32_t> NetcodeTables();

/// Where a player looks who holds the mouse at these angles of a user command.
Vec3 ViewAngles(const PlayerState& player, const std::array<int32_t, 3>& commandAngles);

} // namespace Game
