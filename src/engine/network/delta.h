#pragma once

#include <span>
#include <vector>

#include "abi/entity_state.h"
#include "abi/player_state.h"
#include "abi/user_command.h"
#include "engine/core/legacy_cvar.h"
#include "engine/network/message.h"

// Records coded as their difference from one that both ends have. Main thread only.

/// From 2 up it traces every delta; -1 traces only entities and -2 only player states.
extern cvar_t* const cl_shownet;

/// Writes the entity's number and what has changed. A null `to` removes `from`. When nothing has changed, nothing is
/// written unless `force` is set. `from` may be null only together with `to`.
void MSG_WriteDeltaEntity(msg_t& msg, const entityState_t* from, const entityState_t* to, bool force);

/// A delta of one entity as it was written, to be written again in another message.
struct KeptEntityDelta {
    StoredBits stored;
    /// The fields found changed, which a repeat counts again.
    uint64_t changed = 0;
};

/// A bit for each field of `to` that differs from `from`, in the order of the wire. Counts no use.
uint64_t MSG_EntityChanges(const entityState_t& from, const entityState_t& to);
/// MSG_WriteDeltaEntity(msg, &from, &to, false), given the fields `changed` that MSG_EntityChanges(from, to) found,
/// that keeps what it writes. What it writes depends on nothing else, so it stands for the delta from any base that
/// finds the same fields changed.
void MSG_WriteDeltaEntity(msg_t& msg, const entityState_t& to, uint64_t changed, KeptEntityDelta& kept);
/// Writes a kept delta again, with every effect that writing it afresh has. False, writing nothing, when it was not
/// kept whole.
bool MSG_RepeatDeltaEntity(msg_t& msg, const KeptEntityDelta& kept);

/// Reads what follows an entity's number. A removed entity comes out as zeros with ENTITYNUM_NONE. Drops on junk.
void MSG_ReadDeltaEntity(msg_t& msg, const entityState_t& from, entityState_t& to, int number);

/// In the order of the wire.
std::span<const netField_t> EntityStateFields();

/// The lines that "fieldinfo" prints: the fields by how often the sender found them changed, the most first.
std::vector<std::string> MSG_EntityFieldListing();
std::vector<std::string> MSG_PlayerStateFieldListing();

/// Installs a module's description of the player state. A bad one drops, and leaves the earlier one.
void MSG_InitNetcodeTables(std::vector<netField_t> table, int stateSize);

std::span<const netField_t> PlayerStateFields();

/// The bytes of a player state that the game uses; 0 until a table is installed.
int PlayerStateSize();

/// A null `from` stands for zeros. Both drop when no table is installed.
void MSG_WriteDeltaPlayerstate(msg_t& msg, const OpaquePlayerState* from, const OpaquePlayerState& to);
void MSG_ReadDeltaPlayerstate(msg_t& msg, const OpaquePlayerState* from, OpaquePlayerState& to);

void MSG_WriteDeltaUsercmd(msg_t& msg, const usercmd_t& from, const usercmd_t& to);
usercmd_t MSG_ReadDeltaUsercmd(msg_t& msg, const usercmd_t& from);
