/*
 * Adds console commands that show what the file system sees: which pak holds a file, which paths
 * are in use, and what a directory contains. Each asks PakPath, HomePath or both and prints the
 * answer, keeping no state of its own.
 */
#include "engine/core/command.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_path.h"

namespace FS {
namespace {

class WhichCmd final : public Cmd::StaticCmd {
public:
    WhichCmd() : StaticCmd("which", Cmd::FLAG_SYSTEM, "shows which pak a file is in") {}

    void Run(const Cmd::Args& args) const override {
        if (args.Argc() != 2)
            return PrintUsage(args, "<file>");
        const std::string& name = args.Argv(1);
        // Only PakPath is asked, so a file that lies just in the home path is reported as not
        // found.
        if (const LoadedPakInfo* pak = PakPath::LocateFile(name))
            Print("File \"%s\" found in \"%s\"", name, pak->path);
        else
            Print("File not found: \"%s\"", name);
    }

    Cmd::CompletionResult Complete(int argNum, const Cmd::Args&, std::string_view prefix) const override {
        return argNum == 1 ? PakPath::CompleteFilename(prefix) : Cmd::CompletionResult();
    }
};

class ListPathsCmd final : public Cmd::StaticCmd {
public:
    ListPathsCmd() : StaticCmd("listPaths", Cmd::FLAG_SYSTEM, "list filesystem search paths") {}

    void Run(const Cmd::Args&) const override {
        Print("Home path: %s", homePath);
        for (const LoadedPakInfo& pak : PakPath::loadedPaks)
            Print("Loaded pak: %s", pak.path);
    }
};

class DirCmd final : public Cmd::StaticCmd {
public:
    DirCmd()
        : StaticCmd("dir", Cmd::FLAG_SYSTEM, "list all files in a given directory with the option to pass a filter") {}

    void Run(const Cmd::Args& args) const override {
        // Argc counts the command's own name, so 2 means a path alone and 3 a path with a filter.
        if (args.Argc() != 2 && args.Argc() != 3)
            return PrintUsage(args, "<path> [filter]");
        auto printMatches = [&](const std::vector<std::string>& names) {
            for (const std::string& name : names) {
                if (args.Argc() == 2 || Com_Filter(args.Argv(2), name, false))
                    Print(name);
            }
        };

        Print("In Paks:");
        Print("--------");
        printMatches(PakPath::ListFiles(args.Argv(1)));
        Print("\n");
        Print("In Homepath");
        Print("-----------");
        // Taking the error here instead of letting it throw keeps the output whole: the paks are
        // already listed, and the message follows the home path's heading.
        std::error_code err;
        printMatches(HomePath::ListFiles(args.Argv(1), err));
        if (err)
            Print("^1ERROR^*: Path does not exist");
    }
};

// Constructing these objects passes each command to Cmd::StaticCmd; nothing here refers to them
// again.
const WhichCmd whichCmdRegistration;
const ListPathsCmd listPathsCmdRegistration;
const DirCmd dirCmdRegistration;

} // namespace
} // namespace FS
