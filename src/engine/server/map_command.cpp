// The commands that start a map.

#include <optional>
#include <set>

#include "common/errors.h"
#include "engine/core/clock.h"
#include "engine/core/command.h"
#include "engine/core/cvar_registry.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_path.h"
#include "engine/filesystem/pak_search.h"
#include "engine/filesystem/settings.h"
#include "engine/server/server.h"

namespace {

// About 21.7 days in milliseconds. A signed 32-bit clock overflows after about 24.8 days, so a map
// started just below the limit has some three days left.
constexpr int MAX_START_CLOCK = 0x70000000;

/// Makes the maps of every pak without a version visible, so that a map can be found in one.
void LoadLegacyMapFolders() {
    for (const FS::PakInfo& pak : FS::availablePaks) {
        if (!pak.IsLegacy())
            continue;
        // The error is not looked at, so a pak that fails to load does not keep the others from
        // being tried.
        std::error_code err;
        FS::PakPath::InternalLoadPak(pak, std::nullopt, "maps/", false, err);
    }
}

/// The pak that holds the map: "map-<name>", or with fs_legacypaks one without a version that has the file.
std::optional<std::string> FindMapPak(const std::string& mapName) {
    // A pak named after the map wins over any legacy pak. The legacy folders are loaded only when
    // there is none, and LocateFile can find the map only after that.
    if (const std::string pakName = "map-" + mapName; FS::FindPak(pakName))
        return pakName;
    if (!FS::fs_legacypaks.Get())
        return std::nullopt;
    LoadLegacyMapFolders();
    if (const FS::LoadedPakInfo* pak = FS::PakPath::LocateFile(Str::Format("maps/%s.bsp", mapName)))
        return pak->name;
    return std::nullopt;
}

class MapCmd final : public Cmd::StaticCmd {
public:
    // The variant with cheats gets neither the menu flag nor the level flag.
    MapCmd(std::string_view name, std::string_view description, bool cheats)
        : StaticCmd(name, Cmd::FLAG_SYSTEM | (cheats ? 0 : Cmd::FLAG_MENU | Cmd::FLAG_LEVEL), description),
          cheats_(cheats) {}

    void Run(const Cmd::Args& args) const override {
        if (args.Argc() < 2)
            return PrintUsage(args, "<mapname> (layoutname)", "loads a new map");
        // Checked before anything else is touched, because each new map would carry the clock
        // closer to its overflow.
        if (Sys::Milliseconds() > MAX_START_CLOCK)
            Sys::Error("Shutting down to prevent time overflow");
        const std::string& mapName = args.Argv(1);
        // Looked up before any cvar is set, so a mistyped name leaves the settings and the running
        // map alone.
        const std::optional<std::string> pakName = FindMapPak(mapName);
        if (!pakName)
            return Print("Can't find map %s", mapName);
        // Everything after the map name is joined into one value. Without it, g_layouts keeps what
        // it had.
        if (const std::string layouts = args.ConcatArgs(2); !layouts.empty())
            Cvar::SetValue("g_layouts", layouts);
        // Written by both commands and before the spawn, so "map" after "devmap" starts its level
        // with cheats off again.
        Cvar::SetValueForce("sv_cheats", cheats_ ? "1" : "0");
        SV_SpawnServer(*pakName, mapName);
    }

    Cmd::CompletionResult Complete(int argNum, const Cmd::Args& args, std::string_view prefix) const override {
        // From the second argument on, the names are layouts of the map given as the first.
        if (argNum >= 2)
            return FS::HomePath::CompleteFilename(prefix, "game/layouts/" + args.Argv(1), ".dat", false, true);
        Cmd::CompletionResult names;
        if (argNum != 1)
            return names;
        FS::RefreshPaks();
        // A set, because a map may turn up both as a pak and as a file in a legacy pak; it also
        // sorts the names.
        std::set<std::string> found;
        LoadLegacyMapFolders();
        for (const FS::PakInfo& pak : FS::availablePaks) {
            // "map-foo" offers "foo", while a pak called just "map-" has no map name and is left
            // out.
            if (!pak.IsLegacy() && pak.name.starts_with("map-") && pak.name.size() > 4)
                found.insert(pak.name.substr(4));
        }
        if (FS::fs_legacypaks.Get()) {
            for (const std::string& file : FS::PakPath::ListFiles("maps/")) {
                if (file.size() > 4 && file.ends_with(".bsp"))
                    found.insert(file.substr(0, file.size() - 4));
            }
        }
        for (const std::string& name : found) {
            if (name.starts_with(prefix))
                names.emplace_back(name, "");
        }
        return names;
    }

private:
    bool cheats_;
};

const MapCmd MapCmdRegistration("map", "starts a new map", false);
const MapCmd DevmapCmdRegistration("devmap", "starts a new map with cheats enabled", true);

} // namespace
