/*
 * Defines the cvars that govern how modules are loaded, limited and timed: some shared by all
 * modules, and a set for each module whose names VMParams builds from the module's name.
 * VMBase::Create and VMBase::Converse read them when a module starts or a conversation begins, so
 * a change does not touch one already under way.
 */
#include "engine/vm/settings.h"

#include "common/format.h"

namespace VM {
namespace {

constexpr int MAX_LOADER_VERBOSITY = 5;

// Nothing reads these on this platform. They exist so that configurations that name them stay valid.
Cvar::Cvar<bool> loaderBootstrap("vm.nacl.bootstrap", "Use NaCl bootstrap helper", Cvar::SET_AT_START, true);
Cvar::Cvar<bool> arm64Workaround("workaround.naclArchitecture.arm64.disableQualification",
                                 "Disable platform qualification when running armhf NaCl loader on arm64 Linux",
                                 Cvar::NONE, true);
Cvar::Cvar<bool> freebsdWorkaround(
    "workaround.naclSystem.freebsd.disableQualification",
    "Disable platform qualification when running Linux NaCl loader on FreeBSD through Linuxulator", Cvar::NONE, true);

} // namespace

Cvar::Cvar<bool> loaderQualification("vm.nacl.qualification", "Enable NaCl loader platform qualification",
                                     Cvar::SET_AT_START, true);
// VMBase::Create shifts this to bytes in 64 bits: 2048 becomes 2 GiB, and the largest value, 1 <<
// 24, becomes 2^44.
Cvar::Range<Cvar::Cvar<int>> loaderMemoryLimit("vm.nacl.memoryLimit",
                                               "MiB of address space that a sandboxed module may take, 0 for no limit",
                                               Cvar::NONE, 2048, 0, 1 << 24);
// VMBase also bounds the whole conversation at four times this, so 30 allows 120 seconds in all.
Cvar::Range<Cvar::Cvar<int>> replyTimeout("vm.replyTimeout",
                                          "seconds that a module may take to answer, however much it says meanwhile",
                                          Cvar::NONE, 30, 1, 24 * 60 * 60);

// For the name "cgame" the type is "vm.cgame.type". Its range runs from the first to the last
// value of vmType_t, so a value added at the end needs a new upper bound here.
VMParams::VMParams(std::string_view name, int typeFlags)
    : logSyscalls(Str::Format("vm.%s.logSyscalls", name),
                  Str::Format("dump all the syscalls in the %s.syscallLog file", name), Cvar::NONE, false),
      type(Str::Format("vm.%s.type", name), Str::Format("how the vm should be loaded for %s", name), typeFlags,
           TYPE_SANDBOXED_FROM_PAK, TYPE_SANDBOXED_FROM_PAK, TYPE_NATIVE_DLL),
      debug(Str::Format("vm.%s.debug", name), "run a gdbserver on localhost:4014 to debug the VM", Cvar::NONE, false),
      debugLoader(Str::Format("vm.%s.debugLoader", name),
                  Str::Format("make nacl_loader dump information to %s-nacl_loader.log", name), Cvar::NONE, 1, 0,
                  MAX_LOADER_VERBOSITY) {}

} // namespace VM
