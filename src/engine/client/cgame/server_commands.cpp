#include "engine/client/cgame/server_commands.h"

#include "common/command_args.h"
#include "common/errors.h"
#include "common/info_string.h"
#include "common/text.h"
#include "engine/client/cl.h"
#include "engine/client/identity.h"
#include "engine/client/system_info.h"
#include "engine/core/log.h"

namespace {

/// A config string that is too long for one command, while its pieces arrive. They are quoted only as a whole, since
/// two quoted pieces can meet as something that is neither.
class BigConfigString {
public:
    void Begin(std::string_view index, std::string firstPiece) {
        start_ = Str::Format("cs %s ", index);
        text_ = std::move(firstPiece);
    }

    /// Returns the "cs" command so far, followed by `ending`.
    std::string Append(std::string_view piece, std::string_view ending) {
        std::string text = text_ + std::string(piece);
        std::string command = start_ + Cmd_QuoteString(text) + std::string(ending);
        if (command.size() >= BIG_INFO_STRING || text.size() >= BIG_INFO_STRING)
            Sys::Drop("bcs exceeded BIG_INFO_STRING");
        text_ = std::move(text);
        return command;
    }

private:
    std::string start_;
    std::string text_;
};

BigConfigString bigConfigString;

void ConfigstringModified(const Cmd::Args& args) {
    if (args.Argc() < 3)
        Sys::Drop("CL_ConfigstringModified: wrong command received");
    const int index = Str::Atoi(args.Argv(1));
    if (index < 0 || index >= MAX_CONFIGSTRINGS)
        Sys::Drop("CL_ConfigstringModified: bad index %i", index);
    if (cl.gameState[index] == args.Argv(2))
        return;

    cl.gameState[index] = args.Argv(2);
    if (index == CS_SYSTEMINFO)
        CL_SystemInfoChanged();
}

} // namespace

bool CL_HandleServerCommand(std::string_view text, std::string& newText) {
    const Cmd::Args args(text);
    const std::string& command = args.Argv(0);
    const bool hasPiece = args.Argc() >= 3;

    if (command == "disconnect")
        Sys::Drop("^3Server disconnected:\n^7%s", args.Argc() < 2 ? "(reason unknown)" : args.Argv(1));

    if (command == "bcs0") {
        if (hasPiece)
            bigConfigString.Begin(args.Argv(1), args.ConcatArgs(2));
        return false;
    }
    if (command == "bcs1") {
        if (hasPiece)
            bigConfigString.Append(args.Argv(2), "");
        return false;
    }
    if (command == "bcs2") {
        if (!hasPiece)
            return false;
        // The lone quote changes no argument, and modules expect it.
        newText = bigConfigString.Append(args.Argv(2), "\"");
        return CL_HandleServerCommand(std::string(newText), newText);
    }
    if (command == "pubkey_decrypt") {
        CL_AnswerKeyChallenge(args);
        return false;
    }

    if (command == "cs")
        ConfigstringModified(args);
    else if (command == "map_restart")
        cl.cmds = {};
    return args.Argc() > 0 && command != "popup";
}
