#pragma once

#include "abi/ipc/dispatcher.h"
#include "common/errors.h"

// A gamelogic module's side of the conversation with the engine. A module defines Serve, and calls the
// engine from inside its handlers:
//
//     void Module::Serve(IPC::Dispatcher& message) {
//         message.On<GameRunFrameMsg>([](int time) { SetGravity(Module::Call<VM::GetCvarMsg>("gravity")); });
//     }
//
// Sys::Drop and Sys::Error end the game with their message; Sys::Notice and Sys::Warn go to the engine's log.
namespace Module {

/// Defined by each module: offers an engine message to its handlers. One that none takes ends the game.
void Serve(IPC::Dispatcher& message);

/// Greets the engine on a socket, which it takes over, and serves it until asked to exit. False if the
/// conversation broke down instead.
bool Run(int socket);

IPC::Channel& EngineChannel();
/// Serves the engine's messages that arrive during a call.
IPC::Channel::Listener& EngineListener();

/// Makes a syscall, and returns its results if it has any. The engine may call back meanwhile.
template <typename Msg, typename... Values>
typename Msg::Result Call(const Values&... values) {
    return EngineChannel().SendMsg<Msg>(EngineListener(), values...);
}

} // namespace Module
