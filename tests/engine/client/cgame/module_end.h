#pragma once

#include <gmock/gmock.h>

#include "abi/ipc/channel.h"
#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "support/core/log_capture.h"
#include "support/drop.h"

using Testing::DropMessage;

/// Plays the module's end of cgame's channel: each call goes through the socket to the host's dispatch, and its
/// answer, if it has one, comes back. The client starts each test afresh, and is left so.
struct ModuleEnd : testing::Test {
    ModuleEnd() {
        auto [engine, module] = IPC::Socket::CreatePair();
        channel.Reset(IPC::Socket(std::move(engine)));
        socket = IPC::Socket(std::move(module));
        CL_ClearState();
        CL_ClearConnection();
    }
    ~ModuleEnd() override {
        CL_ClearState();
        CL_ClearConnection();
    }

    template <typename Msg, typename... Values>
    typename Msg::Result Call(const Values&... values) {
        Serve(IPC::Encode<Msg>(values...));
        if constexpr (Msg::SYNC) {
            Util::Reader answer = socket.RecvMsg();
            EXPECT_EQ(answer.Read<uint32_t>(), IPC::ID_RETURN);
            return IPC::DecodeReply<Msg>(std::move(answer));
        }
    }

    void Serve(const Util::Writer& syscall) {
        socket.SendMsg(syscall);
        Util::Reader received = channel.socket.RecvMsg();
        const auto id = received.Read<uint32_t>();
        cgvm.Syscall(id, std::move(received), channel);
    }

    /// The drop that ends the game on this call.
    template <typename Msg, typename... Values>
    std::string Refusal(const Values&... values) {
        return DropMessage([&] { Call<Msg>(values...); });
    }

    Testing::LogCapture log;
    IPC::Channel channel;
    IPC::Socket socket;
};
