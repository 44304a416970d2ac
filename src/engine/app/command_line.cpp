/*
 * Turns the program's arguments into settings and startup commands, and renders them for the log
 * with passwords masked. Parsing has two phases over one shrinking span: options are taken from
 * the front until an argument starts with "+", and the rest is joined into command text. The log
 * line is built from the raw arguments by rules of its own, so a change to the option syntax may
 * need a matching change there.
 */
#include "engine/app/command_line.h"

#include <cstdio>
#include <cstdlib>

#include "common/command_args.h"
#include "common/product.h"
#include "common/text.h"
#include "engine/app/application.h"
#include "engine/core/log.h"
#include "engine/core/process.h"

namespace Sys {
namespace {

using Arguments = std::span<const std::string_view>;

constexpr std::string_view HELP = R"(Usage: %s [-OPTION]... [%s+COMMAND...]

Possible options are:
  -h, -help                print this help and exit
  -v, -version             print version and exit
  -homepath <path>         set the path used for user-specific configuration files and downloaded tvx files
  -libpath <path>          set the path containing additional executables and libraries
  -pakpath <path>          add another path from which tvx files are loaded
  -resetconfig             reset all cvars and keybindings to their default value
  -set <variable> <value>  set the value of a cvar
%s  +<command> <args>        execute an ingame command after startup

Order is important, -options must be set before +commands.
Nothing is read and executed after -connect option and the following URI.
If another instance is already running, commands will be forwarded to it.
)";

constexpr std::string_view CONNECT_HELP = R"(  -connect grv://<address>[:<port>]>
                           connect to server at startup
)";

constexpr std::string_view MASK = "***";

[[noreturn]] void PrintAndExit(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    OSExit(EXIT_SUCCESS);
}

std::string HelpText(std::string_view program) {
    const bool uri = Application::GetApp().acceptsConnectUri;
    // The order must match the placeholders in the help text. Without URI support the last two are
    // empty, and so both mentions of the option vanish.
    return Str::Format(HELP, program, uri ? "-connect <uri> | " : "", uri ? CONNECT_HELP : "");
}

// The span must not be empty, so callers check its size first.
std::string_view Take(Arguments& rest) {
    const std::string_view first = rest.front();
    rest = rest.subspan(1);
    return first;
}

// Takes nothing itself. If too few arguments are left, they stay and are read as options: after a
// final "-set a", "a" is reported as unrecognized.
bool HasArguments(std::string_view option, Arguments rest, size_t count) {
    if (rest.size() < count)
        Log::Warn("Missing argument for %s", option);
    return rest.size() >= count;
}

/// A URI handler passes text from anyone, which must not be able to add options or commands of its own.
void ParseUntrustedConnect(Arguments& rest, cmdlineArgs_t& args) {
    if (rest.empty()) {
        Log::Notice("Ignoring -connect parameter as no server was provided");
        return;
    }
    args.commands = "connect " + Cmd::Escape(Take(rest));
    if (!rest.empty())
        Log::Warn("Ignoring extraneous arguments after -connect URI");
    // Emptying the caller's span ends the option loop and leaves ParseCommands nothing, so a
    // "+quit" behind the URI does not run.
    rest = {};
}

void ParseOption(std::string_view program, Arguments& rest, cmdlineArgs_t& args) {
    const std::string_view option = Take(rest);
    if (Str::IsIEqual(option, "-connect")) {
        ParseUntrustedConnect(rest, args);
    } else if (Str::IsIEqual(option, "-connect-trusted")) {
        // Unlike "-connect", this form leaves the remaining arguments in place, so later options
        // and "+" commands still count.
        if (rest.empty())
            Log::Warn("Missing command line parameter for -connect-trusted");
        else
            args.commands = "connect " + Cmd::Escape(Take(rest));
    } else if (option == "--help" || option == "-help" || option == "-h") {
        PrintAndExit(HelpText(program));
    } else if (option == "--version" || option == "-version" || option == "-v") {
        PrintAndExit(Str::Format("%s %s\n", PRODUCT_NAME, PRODUCT_VERSION));
    } else if (option == "-set") {
        if (HasArguments(option, rest, 2)) {
            const std::string name(Take(rest));
            // A variable that is set twice keeps the later value.
            args.cvars[name] = Take(rest);
        }
    } else if (option == "-pakpath") {
        if (HasArguments(option, rest, 1))
            args.pakPaths.emplace_back(Take(rest));
    } else if (option == "-libpath" || option == "-homepath") {
        if (HasArguments(option, rest, 1))
            (option == "-libpath" ? args.libPath : args.homePath) = Take(rest);
    } else if (option == "-resetconfig") {
        args.resetConfig = true;
    } else {
        Log::Warn("Ignoring unrecognized parameter \"%s\"", option);
    }
}

// The first argument here starts with "+", as the option loop stops there. "+map", "x", "+quit"
// become the line "map" with the escaped "x" behind it, then the line "quit". Commands that
// "-connect-trusted" stored earlier stay in front, on a line of their own.
void ParseCommands(Arguments rest, std::string& commands) {
    for (const std::string_view argument : rest) {
        if (argument.starts_with('+'))
            commands.append(commands.empty() ? "" : "\n").append(argument.substr(1));
        else
            commands += ' ' + Cmd::Escape(argument);
    }
}

size_t FindPasswordName(std::string_view text) {
    return G_stristr(text, "password");
}

/// The address of a connect request may come without a scheme.
std::string MaskUri(std::string_view argument, std::string_view previous) {
    const size_t scheme = argument.find("://"), at = argument.rfind('@');
    // An "@" counts just in something that looks like an address, so that other arguments are
    // logged unchanged.
    const bool isAddress = scheme != argument.npos || G_stristr(previous, "connect") != previous.npos;
    const size_t start = scheme == argument.npos ? 0 : scheme + std::string_view("://").size();
    std::string masked(argument);
    if (isAddress && at != argument.npos && at >= start)
        masked.replace(start, at - start, MASK);
    return masked;
}

/// Masks what follows the name of a password in a piece of command text. Returns whether there was such a name.
bool MaskAfterPasswordName(std::string& text) {
    const size_t name = FindPasswordName(text);
    // Without a name the search starts at npos and finds nothing, so the text stays as it is.
    // "+set password abc" in one argument becomes "+set password ***".
    if (const size_t end = text.find_first_of(" \t\r\n", name); end != text.npos)
        text.replace(end + 1, text.npos, MASK);
    return name != text.npos;
}

} // namespace

void ParseCommandLine(Arguments argv, cmdlineArgs_t& args) {
    if (argv.empty())
        return;
    const std::string_view program = Take(argv);
    // Some desktops append a process serial number.
    if (!argv.empty() && argv.back().starts_with("-psn"))
        argv = argv.first(argv.size() - 1);

    // ParseOption takes at least one argument each time, so the loop ends.
    while (!argv.empty() && !argv.front().starts_with('+'))
        ParseOption(program, argv, args);
    ParseCommands(argv, args.commands);
}

std::string CommandLineForLog(Arguments argv) {
    std::string line;
    bool inCommands = false, inSecret = false;
    for (size_t i = 1; i < argv.size(); i++) {
        if (argv[i].starts_with('+')) {
            inCommands = true;
            // A new command ends the masking that a password name in the previous one began.
            inSecret = false;
        }
        // The value comes two places behind "-set", so its lowest index is 3, after the program,
        // "-set" and the name.
        const bool isSetSecret = i > 2 && argv[i - 2] == "-set" && FindPasswordName(argv[i - 1]) != line.npos;
        std::string shown = inSecret || isSetSecret ? std::string(MASK) : MaskUri(argv[i], argv[i - 1]);
        // Runs after the argument is rendered, so the name itself is shown and the arguments
        // behind it are masked: "+set", "password", "a", "b" give "+set password *** ***".
        inSecret |= inCommands && MaskAfterPasswordName(shown);
        line += ' ' + shown;
    }
    return line;
}

} // namespace Sys
