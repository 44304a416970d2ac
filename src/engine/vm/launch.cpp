/*
 * Turns a module's name and type into a running module on the given socket. A sandboxed module is
 * found among the libraries or extracted from a pak, wrapped in a loader command and given a place
 * for its standard error; an executable is started directly, and a library is loaded. LaunchModule
 * picks the way, and each way passes the socket on by moving it, so it has one owner throughout.
 */
#include "engine/vm/launch.h"

#include <fcntl.h>

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_path.h"
#include "engine/filesystem/path.h"
#include "engine/filesystem/raw_path.h"

namespace VM {
namespace {

/// The number under which the loader gives a module its socket.
constexpr int SANDBOX_SOCKET = 100;

std::string InLibPath(std::string_view file) {
    return FS::Path::Build(FS::libPath, file);
}

/// Copies a file of the loaded paks to the home path, and returns where it is.
std::string ExtractModule(const std::string& file) {
    try {
        if (const FS::LoadedPakInfo* pak = FS::PakPath::LocateFile(file))
            Log::Notice("Extracting VM module %s from %s...", file, pak->path);
        // Read whole before the output is opened, so a read that throws leaves an earlier copy in
        // the home path as it was.
        const std::string content = FS::PakPath::ReadFile(file);
        FS::File output = FS::HomePath::OpenMode(file, FS::MODE_WRITE);
        output.Write(content);
        output.Close();
    } catch (const std::system_error& error) {
        Sys::Drop("VM: Failed to extract VM module %s: %s", file, error.what());
    }
    return FS::Path::Build(FS::homePath, file);
}

void RequireFile(std::string_view what, const std::string& path) {
    // F_OK asks only whether the path exists, not whether it can be read or run.
    if (access(path.c_str(), F_OK) != 0)
        Sys::Error("%s not found: %s", what, path);
}

/// Emptied at each start. Every write goes to its end, so that what a module writes cannot go over what was there.
UniqueFd OpenLoaderLog(const std::string& name) {
    const std::string file = name + ".nacl_loader.log";
    std::error_code err;
    UniqueFd log = FS::RawPath::OpenDescriptor(FS::Path::Build(FS::homePath, file), FS::MODE_WRITE, err);
    // F_SETFL leaves the access mode as it was opened, so the log stays writable. If the flag
    // can't be set, no descriptor is returned, and this one is closed on the way out.
    if (log && fcntl(log.Get(), F_SETFL, O_APPEND) != 0)
        err.assign(errno, std::generic_category());
    if (err) {
        Log::Warn("Couldn't open %s: %s", file, err.message());
        return {};
    }
    return log;
}

/// A module from a pak may come from any server: its standard error is never the engine's, which may be the user's
/// terminal, but its log or, without one, nowhere.
UniqueFd ModuleErrors(const std::string& name, bool verbose) {
    // A log that couldn't be opened is an empty descriptor, so a verbose start then falls through
    // to /dev/null as well.
    if (UniqueFd log = verbose ? OpenLoaderLog(name) : UniqueFd())
        return log;
    return UniqueFd(open("/dev/null", O_WRONLY | O_CLOEXEC));
}

std::vector<std::string> LoaderCommand(const std::string& module, const VMParams& params) {
    const std::string loader = InLibPath("nacl_loader");
    const std::string runtime = InLibPath("irt_core-amd64.nexe");
    RequireFile("VM module file", module);
    RequireFile("NaCl loader", loader);
    RequireFile("NaCl integrated runtime", runtime);

    std::vector<std::string> command{loader};
    if (!loaderQualification.Get()) {
        command.push_back("-Q");
        Log::Warn("Not using NaCl platform qualification.");
    }
    if (params.debug.Get())
        command.push_back("-g");
    // A verbosity of 3 gives -vvv; zero or less adds nothing.
    if (const int verbosity = params.debugLoader.Get(); verbosity > 0)
        command.push_back('-' + std::string(verbosity, 'v'));
    // CHILD_SOCKET is mapped to SANDBOX_SOCKET here, and the module learns that number from its
    // last argument, so both must come from the same constant.
    command.insert(command.end(), {"-B", runtime, "-e", "-i", Str::Format("%d:%d", SANDBOX_SOCKET, CHILD_SOCKET)});
    if (const int megabytes = loaderMemoryLimit.Get(); megabytes > 0)
        command.insert(command.end(), {"-m", std::to_string(megabytes)});
    // Ends the loader's own options: what follows is the module and its argument.
    command.insert(command.end(), {"--", module, std::to_string(SANDBOX_SOCKET)});
    return command;
}

std::unique_ptr<Runner> LaunchSandboxed(const std::string& name, bool fromPak, const VMParams& params,
                                        UniqueFd socket) {
    const std::string file = name + "-amd64.nexe";
    // Must come before LoaderCommand, for which a module not yet at this path is a fatal error.
    const std::string path = fromPak ? ExtractModule(file) : InLibPath(file);
    const std::vector<std::string> command = LoaderCommand(path, params);
    const bool verbose = params.debugLoader.Get() > 0;
    UniqueFd log = ModuleErrors(name, verbose);

    Log::Notice("Loading VM module %s...", file);
    if (verbose) {
        std::string arguments;
        for (const std::string& argument : command)
            arguments += ' ' + argument;
        Log::Notice("Using loader args: %s", arguments);
    }
    return InternalLoadModule(std::move(socket), command, std::move(log));
}

std::unique_ptr<Runner> LaunchExecutable(const std::string& name, const VMParams& params, UniqueFd socket) {
    const std::string path = InLibPath(name + "-native-exe");
    std::vector<std::string> command{path, std::to_string(CHILD_SOCKET)};
    // Put in front, so the debugger's server becomes the program that is started, and the module's
    // path and socket number become its arguments.
    if (params.debug.Get())
        command.insert(command.begin(), {"/usr/bin/gdbserver", "localhost:4014"});
    Log::Notice("Loading VM module %s...", path);
    return InternalLoadModule(std::move(socket), command);
}

std::unique_ptr<Runner> LaunchLibrary(const std::string& name, UniqueFd socket) {
    const std::string path = InLibPath(name + "-native-dll.so");
    Log::Notice("Loading VM module %s...", path);
    return LoadModuleLibrary(std::move(socket), path);
}

} // namespace

std::unique_ptr<Runner> LaunchModule(const std::string& name, int type, const VMParams& params, UniqueFd socket) {
    switch (type) {
    case TYPE_SANDBOXED_FROM_PAK:
    case TYPE_SANDBOXED: return LaunchSandboxed(name, type == TYPE_SANDBOXED_FROM_PAK, params, std::move(socket));
    case TYPE_NATIVE_EXE: return LaunchExecutable(name, params, std::move(socket));
    case TYPE_NATIVE_DLL: return LaunchLibrary(name, std::move(socket));
    }
    // Reached for a number that is none of the four types.
    Sys::Drop("VM: Invalid type %d", type);
}

} // namespace VM
