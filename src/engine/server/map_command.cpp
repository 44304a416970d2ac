// The commands that start a map.

#include <set>

#include "common/errors.h"
#include "engine/core/clock.h"
#include "engine/core/command.h"
#include "engine/core/cvar_registry.h"
#include "engine/filesystem/pak_search.h"
#include "engine/server/server.h"

namespace {

constexpr int MAX_START_CLOCK = 0x70000000;

class MapCmd final : public Cmd::StaticCmd {
public:
    MapCmd(std::string_view name, std::string_view description, bool cheats)
        : StaticCmd(name, Cmd::FLAG_SYSTEM, description), cheats_(cheats) {}

    void Run(const Cmd::Args& args) const override {
        if (args.Argc() < 2)
            return PrintUsage(args, "<mapname> (layoutname)", "loads a new map");
        if (Sys::Milliseconds() > MAX_START_CLOCK)
            Sys::Error("Shutting down to prevent time overflow");
        const std::string& mapName = args.Argv(1);
        const std::string pakName = "map-" + mapName;
        if (!FS::FindPak(pakName))
            return Print("Can't find map %s", mapName);
        if (const std::string layouts = args.ConcatArgs(2); !layouts.empty())
            Cvar::SetValue("g_layouts", layouts);
        Cvar::SetValueForce("sv_cheats", cheats_ ? "1" : "0");
        SV_SpawnServer(pakName, mapName);
    }

    Cmd::CompletionResult Complete(int argNum, const Cmd::Args&, std::string_view prefix) const override {
        Cmd::CompletionResult names;
        if (argNum != 1)
            return names;
        FS::RefreshPaks();
        std::set<std::string> found;
        for (const FS::PakInfo& pak : FS::availablePaks) {
            if (pak.name.starts_with("map-") && pak.name.size() > 4 && pak.name.substr(4).starts_with(prefix))
                found.insert(pak.name.substr(4));
        }
        for (const std::string& name : found)
            names.emplace_back(name, "");
        return names;
    }

private:
    bool cheats_;
};

const MapCmd mapCmd("map", "starts a new map", false);
const MapCmd devmapCmd("devmap", "starts a new map with cheats enabled", true);

} // namespace
