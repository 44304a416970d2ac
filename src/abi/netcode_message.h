#pragma once

#include "abi/player_state.h"
#include "abi/protocol.h"

template <>
struct Util::SerializeTraits<netField_t> : Fields<&netField_t::bits, &netField_t::offset, &netField_t::name> {};

/// A 24-byte string and three int32, padded to 8 bytes (see serialize.h).
template <>
inline constexpr size_t Util::COUNTED_SIZE<netField_t> = 40;

namespace VM {

/// From the engine to either module: () -> (the fields of its player state, the state's size in bytes)
using GetNetcodeTablesMsg =
    IPC::SyncMessage<IPC::Id<MAJOR_MISC, 0>, IPC::Args<>, IPC::Reply<std::vector<netField_t>, int32_t>>;

} // namespace VM
