#pragma once

#include <optional>

#include "engine/vm/command_buffer_host.h"
#include "engine/vm/common_services.h"
#include "engine/vm/vm_base.h"
#include "support/filesystem/test_file_system.h"
#include "support/vm/module/messages.h"

namespace Testing {

/// Hosts the module "scripted" as the server hosts sgame, with a home path and a library path of its own.
/// The program must say DEPENDS scripted.
class ScriptedHost final : public VM::VMBase, private IPC::CommandBufferHost {
public:
    ScriptedHost();
    ~ScriptedHost() override;

    void Start(VM::vmType_t type = VM::TYPE_SANDBOXED);
    void Stop();

    /// Has the module perform one of its acts.
    std::string Act(std::string_view line) { return SendMsg<Scripted::ActMsg>(line); }

    /// Has the module make a syscall, and returns what it was answered.
    template <typename Msg, typename... Values>
    typename Msg::Result Call(const Values&... values) {
        return IPC::DecodeReply<Msg>(Relay(IPC::Encode<Msg>(values...), Msg::SYNC));
    }
    Util::Reader Relay(const Util::Writer& syscall, bool awaitAnswer);

    TestFileSystem files;
    /// Holds links to the built module and loader, which a test may replace.
    TempDir lib;
    /// What came through the command buffer.
    std::vector<std::string> queued;

private:
    void Syscall(uint32_t id, Util::Reader reader, IPC::Channel& channel) override;
    void HandleCommandBufferSyscall(int major, int minor, Util::Reader& reader) override;
    void ReleaseModuleMemory() override { Release(); }

    std::optional<VM::CommonVMServices> services_;
};

} // namespace Testing
