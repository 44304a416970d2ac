#pragma once

#include <gmock/gmock.h>

#include "abi/common_messages.h"
#include "abi/ipc/channel.h"
#include "abi/ipc/command_buffer.h"
#include "abi/ipc/shared_memory.h"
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
        ForgetRing();
    }
    ~ModuleEnd() override {
        ForgetRing();
        CL_ClearState();
        CL_ClearConnection();
    }

    /// A region too small for the ring's header leaves the host with none, whatever a module gave it: a ring that a
    /// test hands over would otherwise stay mapped into the next one.
    void ForgetRing() {
        const IPC::SharedMemory memory = IPC::SharedMemory::Create(IPC::SharedMemory::GRANULE);
        IPC::FileDesc tooSmall = memory.Desc();
        tooSmall.detail = IPC::CommandRing::HEADER_SIZE - 1;
        Util::Writer setMemory;
        setMemory.Write<uint32_t>(VM::CG_CMD_BUFFER_SET_MEMORY::ID);
        setMemory.AppendHandle(tooSmall);
        DropMessage([&] { Serve(setMemory); });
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
