#include "standin/sdk/module.h"

#include <exception>

#include "abi/common_messages.h"
#include "common/errors.h"
#include "common/scope_exit.h"
#include "standin/sdk/console.h"

namespace Module {
namespace {

/// Unwinds the module from however deep it is waiting when the engine asks it to exit.
struct ExitRequest {};

class Listener final : public IPC::Channel::Listener {
public:
    void OnMessage(uint32_t id, Util::Reader reader) override {
        if (id == IPC::ID_EXIT)
            throw ExitRequest{};
        IPC::Dispatcher message(id, reader, EngineChannel());
        ServeConsole(message);
        Serve(message);
        if (!message.Served())
            Sys::Drop("Unhandled message %d,%d", IPC::MajorOf(id), IPC::MinorOf(id));
    }
};

IPC::Channel channel;
Listener listener;

void Greet() {
    Util::Writer handshake;
    handshake.Write<uint32_t>(VM::HANDSHAKE_ID);
    handshake.Write<std::string>(VM::ABI_VERSION);
    handshake.Write<bool>(false);
    channel.socket.SendMsg(handshake);
}

/// Serves the engine until something fails, and returns what did.
std::string ServeUntilFailure() {
    // Between messages the engine is not listening, so it could not answer a call.
    const ScopedValue idle(channel.maySend.sync, false);
    try {
        for (;;) {
            Util::Reader reader = channel.socket.RecvMsg();
            const auto id = reader.Read<uint32_t>();
            listener.OnMessage(id, std::move(reader));
        }
    } catch (const Sys::DropErr& drop) {
        return drop.message;
    } catch (const std::exception& exception) {
        return exception.what();
    }
}

} // namespace

bool Run(int socket) {
    channel.Reset(IPC::Socket(UniqueFd(socket)));
    const ScopeExit hangUp([] { channel.Reset(); });
    try {
        Greet();
        // The engine never answers this. It shuts the module down from inside the call.
        Call<VM::ErrorMsg>(ServeUntilFailure());
    } catch (const ExitRequest&) {
        return true;
    } catch (const Sys::DropErr&) {
    } catch (const std::exception&) {
    }
    return false;
}

IPC::Channel& EngineChannel() {
    return channel;
}

IPC::Channel::Listener& EngineListener() {
    return listener;
}

} // namespace Module
