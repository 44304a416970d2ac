#include "engine/vm/common_services.h"

#include "abi/common_messages.h"
#include "abi/ipc/dispatcher.h"
#include "common/errors.h"
#include "common/scope_exit.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"
#include "engine/core/trust.h"
#include "engine/vm/crash_dump.h"
#include "engine/vm/filesystem_syscalls.h"
#include "engine/vm/legacy_syscalls.h"
#include "engine/vm/vm_base.h"

namespace VM {
namespace {

/// A module's description of its cvar stays with the cvar, also when the module has gone.
std::string_view CutDescription(std::string_view description) {
    return description.substr(0, Cvar::MAX_MODULE_COMMAND_NAME_OR_DESCRIPTION_BYTES);
}

/// Each registration keeps its proxy, also when it is refused. Twice the cvars that a module may create.
constexpr size_t MAX_REGISTRATIONS = 16384;
/// The names of commands that a module may have while it runs: as many as the cvars that it may create.
constexpr size_t MAX_COMMANDS = 8192;

} // namespace

/// Stands for every command of the module, which tells them apart by their first argument.
class CommonVMServices::ProxyCmd final : public Cmd::CmdBase {
public:
    ProxyCmd(VMBase& vm, int flags) : CmdBase(flags), vm_(vm) {}

    void Run(const Cmd::Args& args) const override { vm_.SendMsg<ExecuteCommandMsg>(args.EscapedArgs(0)); }

    Cmd::CompletionResult Complete(int argNum, const Cmd::Args& args, std::string_view prefix) const override {
        return vm_.SendMsg<CompleteCommandMsg>(argNum, args.EscapedArgs(0), prefix);
    }

private:
    VMBase& vm_;
};

/// Lets the module judge each new value of one of its cvars.
class CommonVMServices::ProxyCvar final : public Cvar::CvarProxy {
public:
    ProxyCvar(VMBase& vm, Trust::Maker maker, std::string_view name, std::string_view description, int flags,
              std::string defaultValue)
        : CvarProxy(name, flags, std::move(defaultValue)), vm_(vm) {
        Register(CutDescription(description), maker);
    }

    Cvar::ChangeResult OnValueChanged(std::string_view text) override {
        auto [success, description] = vm_.SendMsg<OnValueChangedMsg>(Name(), text);
        return {success, std::string(CutDescription(description))};
    }

private:
    VMBase& vm_;
};

// A module runs its own commands, and those of the other module of its game.
CommonVMServices::CommonVMServices(VMBase& vm, Trust::Maker kind, FS::Owner owner, int commandFlag)
    : vm_(vm),
      vmName_(kind == Trust::Maker::SGAME ? "SGame" : "CGame"),
      owner_(owner),
      commandProxy_(std::make_unique<ProxyCmd>(vm, commandFlag | Cmd::FLAG_GAME)),
      environment_(ModuleEnvironment::Of(kind)),
      writes_(std::string(Trust::Name(kind))) {
    environment_.Begin();
}

CommonVMServices::~CommonVMServices() {
    environment_.End();
    FS_CloseAllForOwner(owner_);
    for (const std::string& name : registeredCommands_)
        RemoveCommand(name);
}

void CommonVMServices::Syscall(int major, int minor, Util::Reader reader, IPC::Channel& channel) {
    IPC::Dispatcher call(IPC::MakeId(major, minor), reader, channel);
    switch (major) {
    case MAJOR_LEGACY: return HandleCommonGVMSyscall(minor, reader, channel, environment_, owner_, writes_);
    case MAJOR_MISC: return ServeMisc(call);
    case MAJOR_COMMAND: return ServeCommands(call);
    case MAJOR_CVAR: return ServeCvars(call);
    case MAJOR_LOG: return ServeLog(call);
    case MAJOR_FILESYSTEM: return FS::HandleFileSystemSyscall(minor, reader, channel, vmName_, writes_);
    default: Sys::Drop("Unhandled common engine syscall major number %i", major);
    }
}

// An unknown call of this group is ignored.
void CommonVMServices::ServeMisc(IPC::Dispatcher& call) {
    call.On<CreateSharedMemoryMsg>([&](uint32_t size) { return CreateSharedMemory(size); });
    call.On<CrashDumpMsg>([&](const Bytes& dump) { WriteCrashDump(dump, vmName_, writes_); });
}

/// A region lasts as long as any descriptor of it, so one that the module no longer maps still holds its memory. One
/// past the limit is refused before the engine makes and maps it.
IPC::SharedMemory CommonVMServices::CreateSharedMemory(uint32_t size) {
    constexpr uint64_t granule = IPC::SharedMemory::GRANULE;
    const uint64_t bytes = (uint64_t{size} + granule - 1) / granule * granule;
    if (const uint64_t limit = vm_.MemoryLimit(); limit != 0 && sharedMemory_ + bytes > limit) {
        Sys::Drop(
            "IPC: Failed to create shared memory object of size %u: the %s VM would hold %u MiB of it, past its "
            "limit of %u MiB (vm.nacl.memoryLimit)",
            bytes, vmName_, (sharedMemory_ + bytes) >> 20, limit >> 20);
    }
    IPC::SharedMemory region = IPC::SharedMemory::Create(size);
    sharedMemory_ += region.Data().size();
    return region;
}

void CommonVMServices::ServeCommands(IPC::Dispatcher& call) {
    call.On<AddCommandMsg>([&](const std::string& name, const std::string& text) { AddCommand(name, text); });
    call.On<RemoveCommandMsg>([&](const std::string& name) { RemoveCommand(name); });
    call.On<EnvPrintMsg>([&](std::string text) {
        // The module's own environment limits it already, and so do the relays of its follow-ups.
        if (Cmd::storedEnvironment->Speaker() == environment_.Speaker() || environment_.Limiter().Admit(text))
            Cmd::Print(text);
    });
    call.On<EnvExecuteAfterMsg>(
        [&](std::string_view text, bool parseCvars) { environment_.Queue(text, parseCvars, false); });
    RequireServed(call, "command");
}

// The module speaks for itself here, as it does in the commands that it queues: its environment counts its start's
// budget and limits its warnings.
void CommonVMServices::ServeCvars(IPC::Dispatcher& call) {
    const ScopedValue speaking(Cmd::storedEnvironment, &environment_);
    const Trust::Maker module = environment_.Speaker();
    call.On<RegisterCvarMsg>([&](std::string_view name, std::string_view description, int flags, std::string value) {
        if (registeredCvars_.size() == MAX_REGISTRATIONS) {
            if (!std::exchange(warnedRegistrations_, true))
                Log::Warn("%s VM registered %d cvars: refusing every further registration", vmName_, MAX_REGISTRATIONS);
            return;
        }
        registeredCvars_.push_back(
            std::make_unique<ProxyCvar>(vm_, module, name, description, Trust::OwnCvarFlags(flags), std::move(value)));
    });
    call.On<GetCvarMsg>([&](std::string_view name) { return Cvar::GetValue(name, module); });
    call.On<SetCvarMsg>([&](std::string_view name, std::string_view value) { Cvar::SetValue(name, value, module); });
    call.On<AddCvarFlagsMsg>(
        [&](std::string_view name, int flags) { return Cvar::AddFlags(name, Trust::OwnCvarFlags(flags), module); });
    RequireServed(call, "cvar");
}

void CommonVMServices::ServeLog(IPC::Dispatcher& call) {
    call.On<DispatchLogEventMsg>([&](std::string text, int targets) {
        if (environment_.Limiter().Admit(text))
            Log::Dispatch({std::move(text)}, targets);
    });
    RequireServed(call, "log");
}

void CommonVMServices::AddCommand(const std::string& name, const std::string& description) {
    if (Cmd::FindCommand(name)) {
        // Repeats are told apart by the format, as those of any warning.
        constexpr std::string_view FORMAT = "VM '%s' tried to register command '%s' which is already registered";
        std::string warning = Str::Format(FORMAT, vmName_, name);
        if (environment_.Limiter().Admit(warning))
            Log::defaultLogger.Dispatch(warning, Log::Level::WARNING, FORMAT);
        return;
    }
    // Every name that it had stays in the set until it ends.
    if (name.size() > Cvar::MAX_MODULE_COMMAND_NAME_OR_DESCRIPTION_BYTES ||
        (registeredCommands_.size() == MAX_COMMANDS && !registeredCommands_.contains(name))) {
        if (!std::exchange(warnedCommands_, true)) {
            Log::Warn(
                "%s VM may register %d commands, and name none with more than %d bytes: refusing '%s', and "
                "every such command from now on",
                vmName_, MAX_COMMANDS, Cvar::MAX_MODULE_COMMAND_NAME_OR_DESCRIPTION_BYTES,
                std::string_view(name).substr(0, 64));
        }
        return;
    }
    const std::string_view cut = CutDescription(description);
    if (!Trust::Keep(name.size() + cut.size())) {
        if (!std::exchange(warnedCommands_, true))
            Log::Warn("%s VM may not register '%s': modules keep too much", vmName_,
                      std::string_view(name).substr(0, 64));
        return;
    }
    Cmd::AddCommand(name, *commandProxy_, cut);
    registeredCommands_.insert(name);
    keptCommands_[name] = name.size() + cut.size();
}

void CommonVMServices::RemoveCommand(const std::string& name) {
    // A name that the module once had may have gone to someone else since.
    if (registeredCommands_.contains(name) && Cmd::FindCommand(name) == commandProxy_.get())
        Cmd::RemoveCommand(name);
    if (const auto kept = keptCommands_.find(name); kept != keptCommands_.end()) {
        Trust::GiveBack(kept->second);
        keptCommands_.erase(kept);
    }
}

void CommonVMServices::RequireServed(const IPC::Dispatcher& call, std::string_view group) const {
    if (!call.Served())
        Sys::Drop("Bad %s syscall number '%d' for VM '%s'", group, IPC::MinorOf(call.MessageId()), vmName_);
}

} // namespace VM
