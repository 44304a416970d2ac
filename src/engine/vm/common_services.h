#pragma once

#include <map>
#include <memory>
#include <set>

#include "abi/ipc/channel.h"
#include "abi/ipc/shared_memory.h"
#include "engine/filesystem/handles.h"
#include "engine/filesystem/write_budget.h"
#include "engine/vm/module_environment.h"

namespace IPC {
class Dispatcher;
}

namespace VM {

class VMBase;

/// The services that both modules use: commands, cvars, the log, files and shared memory. It owns what its
/// module registered or opened, so a host makes one for each start and destroys it after VMBase::Free.
class CommonVMServices {
public:
    /// Begins a start of a module of `kind` (Trust::Maker::SGAME, CGAME or MENU), which speaks in the environment of
    /// its kind; `commandFlag` is the group of the module's commands (Cmd::cmdFlags).
    CommonVMServices(VMBase& vm, Trust::Maker kind, FS::Owner owner, int commandFlag);
    /// Closes the module's files and removes its commands, and ends the start: what it queued or delayed goes, and so
    /// do the aliases and key bindings that it made. Its cvars stay, their values its kind's.
    ~CommonVMServices();

    /// Serves a call of the majors 1 to 6, and drops for any other. `reader` stands after the id.
    void Syscall(int major, int minor, Util::Reader reader, IPC::Channel& channel);

    /// Whether a line from the module may go to the log now, cut as it must be. The host asks for lines that the
    /// module logs through calls of its own.
    bool AdmitLogLine(std::string& text) { return environment_.Limiter().Admit(text); }
    /// Reports what the module's last burst of log lines or commands left out, once it is over. The host calls it
    /// every frame.
    void FlushLog() { environment_.Flush(); }

    /// Where the module's commands run, and what it makes runs later.
    ModuleEnvironment& Environment() { return environment_; }

private:
    class ProxyCmd;
    class ProxyCvar;

    void ServeMisc(IPC::Dispatcher& call);
    IPC::SharedMemory CreateSharedMemory(uint32_t size);
    void ServeCommands(IPC::Dispatcher& call);
    void ServeCvars(IPC::Dispatcher& call);
    void ServeLog(IPC::Dispatcher& call);
    void AddCommand(const std::string& name, const std::string& description);
    void RemoveCommand(const std::string& name);
    void RequireServed(const IPC::Dispatcher& call, std::string_view group) const;

    VMBase& vm_;
    std::string vmName_;
    FS::Owner owner_;
    std::unique_ptr<ProxyCmd> commandProxy_;
    std::set<std::string> registeredCommands_;
    /// The bytes that each command that the module has now counts in Trust::Keep.
    std::map<std::string, size_t> keptCommands_;
    std::vector<std::unique_ptr<ProxyCvar>> registeredCvars_;
    bool warnedRegistrations_ = false;
    bool warnedCommands_ = false;
    ModuleEnvironment& environment_;
    /// What this start may still write to the home path. Its handles are closed before it goes.
    FS::WriteBudget writes_;
    /// Bytes of every region made for the module. The engine cannot see the module let one go.
    uint64_t sharedMemory_ = 0;
};

} // namespace VM
