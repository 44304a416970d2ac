#include "engine/core/command.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/pak_path.h"
#include "engine/filesystem/path.h"

namespace Cmd {
namespace {

/// "exec" runs the user's scripts and "preset" those of the paks. A module may run the paks' scripts, which it may
/// read anyway, but never the user's: they are his, and what they hold is not the module's to read or take as its own.
class ExecCmd final : public StaticCmd {
public:
    ExecCmd(std::string_view name, bool userScript)
        : StaticCmd(name, userScript ? FLAG_BASE : FLAG_BASE | FLAG_GAME, "executes a command file"),
          userScript_(userScript) {}

    void Run(const Args& args) const override;
    CompletionResult Complete(int argNum, const Args& args, std::string_view prefix) const override;

private:
    const bool userScript_;
};

/// Each text goes ahead of the one before, so they are queued last to first.
void QueueScript(std::string_view script, const Args& args, int firstArgument) {
    const int count = args.Argc() - firstArgument;
    ExecuteAfter(script, true);
    for (int i = count - 1; i >= 0; i--)
        ExecuteAfter(Str::Format("set arg_%d %s", i, Escape(args.Argv(firstArgument + i))), false);
    ExecuteAfter(Str::Format("set arg_count %d", count), false);
    ExecuteAfter(Str::Format("set arg_all %s", Escape(args.ConcatArgs(firstArgument))), false);
}

void ExecCmd::Run(const Args& args) const {
    if (args.Argc() < 2) {
        PrintUsage(args, "[-q|-f|-s] <filename> [<arguments>…]",
                   Str::Format(R"(execute %s (-q = skip "execing ..." message, -f = skip fail message, -s = -q -f).)",
                               userScript_ ? "a user script file from config/" : "a script file from a pak"));
        return;
    }

    const bool hasOption = args.Argc() > 2 && args.Argv(1).size() > 1 && args.Argv(1).starts_with('-');
    const char option = hasOption ? args.Argv(1)[1] : '\0';
    const int nameIndex = hasOption ? 2 : 1;
    const std::string& name = args.Argv(nameIndex);

    std::error_code err;
    const std::string script =
        userScript_ ? FS::HomePath::ReadFile(FS::Path::Build("config", name), err) : FS::PakPath::ReadFile(name, err);
    if (err) {
        if (option != 'f' && option != 's')
            Print("couldn't exec '%s'", name);
        return;
    }
    if (option != 'q' && option != 's')
        Print("execing '%s'", name);
    QueueScript(script, args, nameIndex + 1);
}

CompletionResult ExecCmd::Complete(int argNum, const Args& args, std::string_view prefix) const {
    if (argNum != 1 && !(argNum == 2 && args.Argv(1).starts_with('-')))
        return {};
    return userScript_ ? FS::HomePath::CompleteFilename(prefix, "config", ".cfg", true, false)
                       : FS::PakPath::CompleteFilename(prefix, ".cfg");
}

const ExecCmd execCmd("exec", true);
const ExecCmd presetCmd("preset", false);

} // namespace
} // namespace Cmd
