#pragma once

#include "engine/core/cvar.h"

namespace VM {

/// How a module is run: the values of "vm.<name>.type".
enum vmType_t : int {
    TYPE_SANDBOXED_FROM_PAK, ///< <name>-amd64.nexe, extracted from the loaded paks to the home path
    TYPE_SANDBOXED,          ///< <name>-amd64.nexe in the library path
    TYPE_NATIVE_EXE,         ///< <name>-native-exe in the library path
    TYPE_NATIVE_DLL,         ///< <name>-native-dll.so in the library path, on a thread of the engine
};

/// The cvars of one module.
struct VMParams {
    VMParams(std::string_view name, int typeFlags);

    Cvar::Cvar<bool> logSyscalls;
    Cvar::Range<Cvar::Cvar<int>> type;
    Cvar::Cvar<bool> debug;
    Cvar::Range<Cvar::Cvar<int>> debugLoader;
};

extern Cvar::Cvar<bool> loaderQualification;
/// The address space that a sandboxed module may take, in MiB; 0 for no limit.
extern Cvar::Range<Cvar::Cvar<int>> loaderMemoryLimit;
/// Seconds that a module in its own process may take to answer one message, the calls that it makes meanwhile
/// included.
extern Cvar::Range<Cvar::Cvar<int>> replyTimeout;

} // namespace VM
