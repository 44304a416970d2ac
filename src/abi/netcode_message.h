#pragma once

#include "abi/player_state.h"
#include "abi/protocol.h"

template <>
struct Util::SerializeTraits<netField_t> : Fields<&netField_t::bits, &netField_t::offset, &netField_t::name> {};

namespace VM {

/// From the engine to either module: () -> (the fields of its player state, the state's size in bytes)
using GetNetcodeTablesMsg =
    IPC::SyncMessage<IPC::Id<MAJOR_MISC, 0>, IPC::Args<>, IPC::Reply<std::vector<netField_t>, int32_t>>;

} // namespace VM
