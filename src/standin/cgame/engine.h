#pragma once

#include <optional>

#include "abi/cgame_syscalls.h"
#include "abi/common_messages.h"
#include "standin/sdk/command_queue.h"
#include "standin/sdk/module.h"

// How the sample cgame talks to the engine: Call for what needs an answer, Queue for drawing and sound.
namespace CGame {

using namespace CGameCall;
using Module::Call;

/// The ring of this start, made when first used. The engine lets it go when a start ends, so a module that stays loaded
/// from one start to the next, as a library may, makes a new one (ForgetCommands).
inline std::optional<Module::CommandQueue>& Ring() {
    static std::optional<Module::CommandQueue> queue;
    return queue;
}

inline Module::CommandQueue& Commands() {
    constexpr uint32_t RING_SIZE = 256 * 1024;
    if (!Ring())
        Ring().emplace(RING_SIZE);
    return *Ring();
}

/// A new start begins without the old ring.
inline void ForgetCommands() {
    Ring().reset();
}

/// The call runs at the next Flush, and every frame ends with one.
template <typename Msg, typename... Values>
void Queue(const Values&... values) {
    Commands().Add<Msg>(values...);
}

inline void Flush() {
    Commands().Flush();
}

/// Queues a line for the engine's console.
inline void Execute(std::string_view command) {
    Call<VM::SendConsoleCommandMsg>(command);
}

} // namespace CGame
