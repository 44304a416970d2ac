/*
 * Runs the scripted module for tests and answers the syscalls it makes. Start picks the module
 * type, builds the services and creates the module; Stop undoes that in reverse. Messages queued
 * in the command buffer come back through HandleCommandBufferSyscall and end up in `queued`.
 */
#include "support/vm/scripted_host.h"

#include <filesystem>

#include "abi/ipc/dispatcher.h"
#include "common/errors.h"
#include "engine/core/clock.h"
#include "engine/core/command.h"
#include "engine/core/cvar_registry.h"
#include "engine/filesystem/home_path.h"

namespace Testing {

ScriptedHost::ScriptedHost() : VMBase("scripted", Cvar::NONE), CommandBufferHost("scripted") {
    // Each link keeps only the file name, so bin/scripted-amd64.nexe is found as
    // scripted-amd64.nexe directly under the library path.
    for (const std::filesystem::path file : {"bin/scripted-amd64.nexe", "bin/scripted-native-exe",
                                             "bin/scripted-native-dll.so", "nacl_loader", "irt_core-amd64.nexe"})
        std::filesystem::create_symlink(BuildPath(file.string()), lib.Path() / file.filename());
    FS::libPath = lib.Path();
}

ScriptedHost::~ScriptedHost() {
    // Stopping here, not in the base destructor, means the overrides and services_ still exist
    // while the module is freed.
    Stop();
}

void ScriptedHost::Start(VM::vmType_t type) {
    Cvar::SetValue("vm.scripted.type", std::to_string(type));
    // The services come before Create because Syscall dereferences services_ without checking it.
    services_.emplace(*this, Trust::Maker::SGAME, FS::Owner::SGAME, Cmd::FLAG_SGAME);
    Create();
}

void ScriptedHost::Stop() {
    Free();
    services_.reset();
}

Util::Reader ScriptedHost::Relay(const Util::Writer& syscall, bool awaitAnswer) {
    return Util::Reader(SendMsg<Scripted::RelayMsg>(syscall.Data(), awaitAnswer));
}

void ScriptedHost::Syscall(uint32_t id, Util::Reader reader, IPC::Channel& channel) {
    const int major = CheckedMajor(id);
    if (id == Scripted::SlowWorkMsg::ID)
        IPC::Dispatcher(id, reader, channel).On<Scripted::SlowWorkMsg>(Sys::SleepMilliseconds);
    else if (major == VM::MAJOR_COMMAND_BUFFER)
        CommandBufferHost::Syscall(IPC::MinorOf(id), reader, channel);
    else
        services_->Syscall(major, IPC::MinorOf(id), std::move(reader), channel);
}

void ScriptedHost::HandleCommandBufferSyscall(int major, int minor, Util::Reader& reader) {
    IPC::Dispatcher call(IPC::MakeId(major, minor), reader);
    call.On<Scripted::QueuedMsg>([&](std::string text) { queued.push_back(std::move(text)); });
    // An id that On did not match leaves the call unserved.
    if (!call.Served())
        Sys::Drop("Unknown queued call %d,%d", major, minor);
}

} // namespace Testing
