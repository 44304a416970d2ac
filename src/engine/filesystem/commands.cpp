#include "engine/core/command.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_path.h"

namespace FS {
namespace {

void Which(const Cmd::Args& args) {
    if (args.Argc() != 2)
        return Cmd::PrintUsage(args, "<file>");
    const std::string& name = args.Argv(1);
    if (const LoadedPakInfo* pak = PakPath::LocateFile(name))
        Cmd::Print("File \"%s\" found in \"%s\"", name, pak->path);
    else
        Cmd::Print("File not found: \"%s\"", name);
}

Cmd::CompletionResult CompleteWhich(int argNum, const Cmd::Args&, std::string_view prefix) {
    return argNum == 1 ? PakPath::CompleteFilename(prefix) : Cmd::CompletionResult();
}

void ListPaths(const Cmd::Args&) {
    Cmd::Print("Home path: %s", homePath);
    for (const LoadedPakInfo& pak : PakPath::loadedPaks)
        Cmd::Print("Loaded pak: %s", pak.path);
}

void Dir(const Cmd::Args& args) {
    if (args.Argc() != 2 && args.Argc() != 3)
        return Cmd::PrintUsage(args, "<path> [filter]");
    auto printMatches = [&](const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            if (args.Argc() == 2 || Com_Filter(args.Argv(2), name, false))
                Cmd::Print(name);
        }
    };

    Cmd::Print("In Paks:");
    Cmd::Print("--------");
    printMatches(PakPath::ListFiles(args.Argv(1)));
    Cmd::Print("\n");
    Cmd::Print("In Homepath");
    Cmd::Print("-----------");
    std::error_code err;
    printMatches(HomePath::ListFiles(args.Argv(1), err));
    if (err)
        Cmd::Print("^1ERROR^*: Path does not exist");
}

const Cmd::FunctionCmd whichCmd("which", Cmd::FLAG_SYSTEM, "shows which pak a file is in", Which, CompleteWhich);
const Cmd::FunctionCmd listPathsCmd("listPaths", Cmd::FLAG_SYSTEM, "list filesystem search paths", ListPaths);
const Cmd::FunctionCmd dirCmd("dir", Cmd::FLAG_SYSTEM,
                              "list all files in a given directory with the option to pass a filter", Dir);

} // namespace
} // namespace FS
