#pragma once

#include <cstdint>
#include <string>

#include "common/math.h"

/// One delta-coded 32-bit field of a record.
struct netField_t {
    /// Widths that are no integer's.
    static constexpr int32_t FLOAT = 0;
    /// Sixteen int32 values, each sent as a signed 16-bit number. Only in a player state.
    static constexpr int32_t BLOCK = 99;

    std::string name;
    int32_t offset;
    /// 1 to 32 for an unsigned integer, -1 to -31 for a signed one, or one of the two above.
    int32_t bits;
    /// How often the sender has found it changed.
    int32_t used = 0;
};

/// What a client is told of its own player. The game lays it out and describes it with a table of netField_t; the
/// engine knows only the places that have names here.
struct OpaquePlayerState {
    Vec3 origin;
    int32_t ping;
    int32_t score;
    int32_t gameWords[15];
    int32_t viewHeight;
    int32_t clientNum;
    /// Added to a user command's angles, in its units.
    int32_t deltaAngles[3];
    Vec3 viewAngles;
    /// The server time of the last user command that has been run.
    int32_t commandTime;
    int32_t moreGameWords[121];
};
static_assert(offsetof(OpaquePlayerState, viewHeight) == 80 && offsetof(OpaquePlayerState, commandTime) == 112);
static_assert(sizeof(OpaquePlayerState) == 600);

/// A game's player state holds at least the places that the engine knows, and at most the whole record.
inline constexpr int MIN_PLAYERSTATE_SIZE = offsetof(OpaquePlayerState, moreGameWords);
inline constexpr int MAX_PLAYERSTATE_SIZE = sizeof(OpaquePlayerState);
