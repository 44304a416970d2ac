#include "engine/client/system_info.h"

#include <utility>

#include "common/errors.h"
#include "common/info_string.h"
#include "common/text.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_cvar.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_sets.h"
#include "engine/vm/module_environment.h"

namespace {

cvar_t* const cl_allowDownload = Cvar_Get("cl_allowDownload", "1", Cvar::NONE);

/// Calls `use` with each pair in the order of the text, up to the first with an empty key.
void ForEachPair(std::string_view info, auto&& use) {
    auto next = [&] {
        const size_t end = info.find('\\');
        std::string_view part = info.substr(0, end);
        info.remove_prefix(end == std::string_view::npos ? info.size() : end + 1);
        return part;
    };
    if (info.starts_with('\\'))
        info.remove_prefix(1);
    while (!info.empty()) {
        const std::string_view key = next();
        const std::string_view value = next();
        if (key.empty())
            return;
        use(key, value);
    }
}

/// Loads the server's paks unless it runs here. False if some are missing.
bool LoadServerPaks(std::string_view systemInfo) {
    if (com_sv_running->intValue)
        return true;
    FS::PakPath::ClearPaks();
    return FS_LoadServerPaks(Info_ValueForKey(systemInfo, "sv_paks"), clc.demoplaying);
}

/// Where what a server's system info set runs: each visit to a server is a start of it, with the bounds of a module's.
VM::ModuleEnvironment& ServersEnvironment() {
    return VM::ModuleEnvironment::Of(Trust::Maker::SYSTEM_INFO);
}

} // namespace

void CL_SystemInfoChanged() {
    if (!std::exchange(clc.visiting, true))
        ServersEnvironment().Begin();
    const std::string& systemInfo = cl.gameState[CS_SYSTEMINFO];
    cl.serverId = Str::Atoi(Info_ValueForKey(systemInfo, "sv_serverid"));

    const bool loaded = LoadServerPaks(systemInfo);
    if (loaded && clc.demoplaying)
        return;
    if (!loaded && clc.demoplaying)
        Sys::Drop("Client is missing paks needed by the demo");
    if (!loaded && !cl_allowDownload->intValue)
        Sys::Drop("Client is missing paks but downloads are disabled");

    // A value that is already there is left alone, so that a cheat-protected one is not refused for nothing. The
    // server sets what it publishes and what it made (Trust::MaySetCvar), never the user's or the engine's.
    ForEachPair(systemInfo, [](std::string_view key, std::string_view value) {
        if (Cvar::GetValue(key) != value || !Cvar::GetFlags(key))
            Cvar::InternalSetValue(key, value, true, false, Trust::Maker::SYSTEM_INFO);
    });
}

void CL_EndVisit() {
    if (std::exchange(clc.visiting, false))
        ServersEnvironment().End();
}
