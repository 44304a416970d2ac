/*
 * Runs the start-up sequence, from installing the crash handlers to buffering the commands of the
 * command line. The parsed arguments pass through the steps in turn: some cvars are applied early
 * because a step needs them, then the paths are resolved, the home path is claimed, and the
 * configuration is loaded. The order carries most of the meaning, as each step relies on state,
 * largely in FS and the cvar registry, that earlier ones set.
 */
#include "engine/app/start_up.h"

#include <algorithm>

#include "common/cvar_flags.h"
#include "common/errors.h"
#include "engine/app/application.h"
#include "engine/app/command_line.h"
#include "engine/app/history_file.h"
#include "engine/app/locale.h"
#include "engine/app/log_file.h"
#include "engine/app/platform.h"
#include "engine/app/signals.h"
#include "engine/app/single_instance.h"
#include "engine/app/terminal.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/pak_search.h"
#include "engine/filesystem/path.h"
#include "engine/filesystem/raw_path.h"
#include "engine/filesystem/settings.h"
#include "engine/vm/module_environment.h"

namespace Sys {
namespace {

const Log::Logger crashDumpLogs("common.breakpad", "", Log::Level::NOTICE);

// The predicate does the setting as well as the choosing: an entry with the flag is applied and
// then dropped, so LoadConfiguration does not set it again. A name without known flags counts as
// NONE and stays in the list.
void ApplyStartOnlyCvars(cmdlineArgs_t& args) {
    std::erase_if(args.cvars, [](const auto& entry) {
        const bool startOnly = Cvar::GetFlags(entry.first).value_or(Cvar::NONE) & Cvar::SET_AT_START;
        if (startOnly)
            Cvar::SetValueForce(entry.first, entry.second);
        return startOnly;
    });
}

/// For the values that are needed before the configuration files run. They are set again after them.
void ApplyEarly(const cmdlineArgs_t& args, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        if (const auto entry = args.cvars.find(name); entry != args.cvars.end())
            Cvar::SetValue(name, entry->second, Trust::Maker::USER);
    }
}

// Relies on Error not returning, since the result is dereferenced right after it.
std::string ResolveOrFail(std::string_view path, std::string_view failureFormat) {
    std::string error;
    const std::optional<std::string> resolved = FS::GetRealPath(path, error);
    if (!resolved)
        Error(failureFormat, error);
    return *resolved;
}

// Compares resolved paths, so a folder reached by two spellings is listed once, at its first
// position. A path that cannot be resolved is skipped, with a warning unless it may be missing.
void AddPakPath(std::string_view path, bool mayBeMissing = false) {
    std::string error;
    if (const std::optional<std::string> resolved = FS::GetRealPath(path, error)) {
        if (std::find(FS::pakPaths.begin(), FS::pakPaths.end(), *resolved) == FS::pakPaths.end())
            FS::pakPaths.push_back(*resolved);
    } else if (!mayBeMissing) {
        FS::fsLogs.Warn("Ignoring path %s: %s", path, error);
    }
}

void SetUpPaths(const cmdlineArgs_t& args) {
    const std::string homePaks = FS::Path::Build(args.homePath, "pkg");
    std::error_code err;
    // An empty home path is refused below, and must not leave a folder in the working directory first.
    if (!args.homePath.empty())
        FS::RawPath::CreatePathTo(homePaks + '/', err);
    if (err)
        Error("Could not create homepath: %s", err.message());
    FS::homePath = ResolveOrFail(args.homePath, "Invalid homepath: %s");
    FS::libPath = ResolveOrFail(args.libPath, "Invalid libpath: %s");

    // The order of these calls is the order of the search list: the library's folder, those from
    // the command line, then the home path's. If the library and home paths are the same folder,
    // the last call adds nothing.
    AddPakPath(FS::Path::Build(args.libPath, "pkg"), true);
    for (const std::string& path : args.pakPaths)
        AddPakPath(path);
    AddPakPath(homePaks);
    FS::downloadedPakPath = FS::Path::Build(FS::homePath, FS::DOWNLOADED_PAKS_FOLDER);

    FS::fsLogs.Notice("Lib path: %s", FS::libPath);
    FS::fsLogs.Notice("Home path: %s", FS::homePath);
    for (const std::string& path : FS::pakPaths)
        FS::fsLogs.Notice("Pak search path: %s", path);
    if (FS::pakPaths.empty())
        FS::fsLogs.Warn("No pak search paths found");
}

// Failure is only logged, so the engine still starts without the folder.
void CreateCrashDumpFolder() {
    const std::string folder = FS::Path::Build(FS::homePath, "crashdump/");
    crashDumpLogs.Debug("Creating crash dump path: %s", folder);
    std::error_code err;
    FS::RawPath::CreatePathTo(folder, err);
    if (err)
        crashDumpLogs.Warn("Failed to create crash dump directory: %s", err.message());
}

void LoadConfiguration(const cmdlineArgs_t& args) {
    ApplyEarly(args, {"fs_basepak", "fs_extrapaks", "fs_pakprefixes"});
    // Each kind of module, and a server's system info, speaks in its own environment from the first, so that a value
    // that one saved or set runs there, within its bounds, before that module ever starts or a server is visited.
    for (const Trust::Maker kind :
         {Trust::Maker::SGAME, Trust::Maker::CGAME, Trust::Maker::MENU, Trust::Maker::SYSTEM_INFO})
        VM::ModuleEnvironment::Of(kind);
    Application::GetApp().LoadInitialConfig(args.resetConfig);
    // Runs what the configuration put in the buffer now, not in the first frame, so that the loop
    // below has the last word. If a file sets a cvar to 1 and the command line gives 2, it ends up
    // as 2.
    Cmd::ExecuteCommandBuffer();
    for (const auto& [name, value] : args.cvars)
        Cvar::SetValue(name, value, Trust::Maker::USER);
}

} // namespace

void StartUp(std::span<const std::string_view> argv) {
    Application::Application& app = Application::GetApp();
    Cmd::SetUnhandledCommandHook([](const Cmd::Args& args) { Application::GetApp().OnUnhandledCommand(args); });
    Log::Notice(VersionString());
    Log::Notice("cmdline:%s", CommandLineForLog(argv));

    InstallCrashHandlers();
    // The defaults go in before parsing, so that the command line can replace them.
    cmdlineArgs_t args{.homePath = app.defaultHomePath, .libPath = ExecutableFolder()};
    ParseCommandLine(argv, args);
    // Has to stay ahead of anything that starts a thread, because threads inherit the signal mask
    // of their creator.
    StartSignalThread();
    ChooseCharacterLocale();
    CON_Init_TTY();

    ApplyStartOnlyCvars(args);
    ApplyEarly(args, {"fs_legacypaks"});
    // Sets FS::homePath, from which the single-instance step derives its socket and lock file.
    SetUpPaths(args);
    FS::RefreshPaks();

    // The log file is a running instance's until the lock is ours.
    SetUpSingleInstance(args.commands);
    // Applied just before the log file is opened, as the full set of cvars comes only with the
    // configuration.
    ApplyEarly(args, {"logs.logFile.active"});
    Log::OpenLogFile();
    CreateCrashDumpFolder();
    StartSingletonSocketThread();

    LoadConfiguration(args);
    Console::OpenHistoryFile();
    app.Initialize();
    // Last, so that these commands find the configuration loaded and the application initialized.
    Cmd::BufferCommandText(args.commands);
}

} // namespace Sys
