#pragma once

#include <cstdint>

#include "common/math.h"

/// An entity's number travels in this many bits.
inline constexpr int GENTITYNUM_BITS = 13;
inline constexpr int MAX_GENTITIES = 1 << GENTITYNUM_BITS;

/// No entity. It ends a list of entities on the wire, and is the number that a removed entity gets.
inline constexpr int ENTITYNUM_NONE = MAX_GENTITIES - 1;

struct entityTrajectory_t {
    int32_t trType;
    int32_t trTime;
    int32_t trDuration;
    Vec3 trBase;
    Vec3 trDelta;
};

/// What a client is told of an entity. Apart from `number`, the meaning of the fields is the game's; the engine only
/// fixes how many bits of each travel (engine/network/delta_entity.cpp).
struct entityState_t {
    int32_t number;
    int32_t eType;
    int32_t eFlags;
    entityTrajectory_t pos;
    entityTrajectory_t apos;
    int32_t time;
    int32_t time2;
    Vec3 origin;
    Vec3 origin2;
    Vec3 angles;
    Vec3 angles2;
    int32_t otherEntityNum;
    int32_t otherEntityNum2;
    int32_t groundEntityNum;
    int32_t constantLight;
    int32_t loopSound;
    int32_t modelindex;
    int32_t modelindex2;
    int32_t clientNum;
    int32_t frame;
    int32_t solid;
    int32_t event;
    int32_t eventParm;
    int32_t eventSequence;
    int32_t events[4];
    int32_t eventParms[4];
    int32_t weapon;
    int32_t legsAnim;
    int32_t torsoAnim;
    int32_t misc;
    int32_t generic1;
    int32_t weaponAnim;
};
static_assert(sizeof(entityState_t) == 248);
static_assert(offsetof(entityState_t, origin) == 92 && offsetof(entityState_t, events) == 192);
