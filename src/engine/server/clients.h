#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/server/client.h"

// What happens to a client slot: dropping it, entering the world, and its userinfo.

/// Makes a slot a zombie and tells the game, unless it already is one.
void SV_DropClient(client_t& client, std::string_view reason);

/// The number of a record of `svs.clients`.
int SV_SlotOf(const client_t& client);

/// Makes a primed client active, gives it its entity, and tells sgame that it has begun.
void SV_ClientEnterWorld(client_t& client);

/// Gives an active client its entity, owes it a full snapshot at once, and tells sgame that it has begun.
void SV_BeginInWorld(client_t& client);

/// The userinfo that the game reads: the whole pairs of `userinfo` in their order, without "ip" or "pubkey" in any
/// case, then "ip" with `address` last, so that no cut can shorten it. None when that is longer than 1023 bytes.
std::optional<std::string> SV_UserinfoWithAddress(std::string_view userinfo, std::string_view address);

/// Reads the name, rate and snapshot interval from the userinfo, and makes it the game's with
/// SV_UserinfoWithAddress. A userinfo that cannot hold the address drops the client.
void SV_UserinfoChanged(client_t& client);

/// Stores at most 1023 bytes of userinfo, and its "name" as the slot's name.
void SV_SetUserinfo(int clientNum, std::string_view userinfo);

/// The bytes per second that a client may be sent, within `sv_maxRate`.
int SV_RateOf(const client_t& client);
