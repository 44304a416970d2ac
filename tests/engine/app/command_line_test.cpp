/*
 * Checks how start-up arguments become commands, cvars and paths, and what the log says about
 * mistakes in them. Argv builds an argument list from one string, which the tests hand to
 * ParseCommandLine or CommandLineForLog. The last tests cover what is read from the environment:
 * the default home path and the parts of a locale name.
 */
#include "engine/app/command_line.h"

#include <gmock/gmock.h>

#include "common/text.h"
#include "engine/app/locale.h"
#include "engine/app/platform.h"
#include "support/core/log_capture.h"

namespace {

/// The arguments are separated by bars.
std::vector<std::string_view> Argv(std::string_view arguments) {
    // Bars leave spaces and semicolons inside an argument, so "+set|name|a b;" is three arguments
    // and the last one needs quotes in the command text.
    std::vector<std::string_view> argv = Str::Split(arguments, '|');
    argv.insert(argv.begin(), "torvex");
    return argv;
}

} // namespace

TEST(CommandLine, GathersCommandsAndReportsMistakes) {
    const struct {
        const char *arguments, *commands, *log;
    } cases[] = {
        {"+set|name|a b;|+map|arena", "set name \"a b;\"\nmap arena", ""},
        {"+echo|-v|-psn_1", "echo -v", ""},
        {"+say hello there", "say hello there", ""},
        {"-CONNECT|grv://host", "connect \"grv://host\"", ""},
        {"-connect|host|+quit", "connect host", "^3Warn: Ignoring extraneous arguments after -connect URI"},
        {"-connect", "", "Ignoring -connect parameter as no server was provided"},
        {"-connect-trusted|host|+echo|hi", "connect host\necho hi", ""},
        {"-connect-trusted", "", "^3Warn: Missing command line parameter for -connect-trusted"},
        {"-set|a", "", "^3Warn: Missing argument for -set\n^3Warn: Ignoring unrecognized parameter \"a\""},
        {"-psn|-homepath", "",
         "^3Warn: Ignoring unrecognized parameter \"-psn\"\n^3Warn: Missing argument for -homepath"},
    };
    for (const auto& [arguments, commands, log] : cases) {
        // A new capture for each row keeps the warnings of one row out of the next.
        Testing::LogCapture capture;
        Sys::cmdlineArgs_t args;
        Sys::ParseCommandLine(Argv(arguments), args);
        EXPECT_EQ(args.commands, commands) << arguments;
        EXPECT_EQ(capture.Text(), log) << arguments;
    }
}

TEST(CommandLine, OptionsTakeTheirArgumentsWhateverTheyLookLike) {
    Sys::cmdlineArgs_t args;
    // An option takes the next argument even if it begins with + or -, so "+2" is a value here and
    // starts no command. The second -set of a replaces the first, while -pakpath adds to a list in
    // order.
    Sys::ParseCommandLine(Argv("-set|a|1|-set|a|+2|-pakpath|-v|-pakpath|p|-libpath|l|-homepath|h|-resetconfig"), args);
    EXPECT_THAT(args.cvars, testing::ElementsAre(testing::Pair("a", "+2")));
    EXPECT_THAT(args.pakPaths, testing::ElementsAre("-v", "p"));
    EXPECT_EQ(args.libPath + args.homePath + args.commands, "lh");
    EXPECT_TRUE(args.resetConfig);
}

// The word password is found within a cvar's name in any case. After +seta each further word is
// hidden up to the next command, while -set hides its one value. In an address the part up to the
// last @ goes, so "se@cret@host:1" shows as "***@host:1".
TEST(CommandLine, IsLoggedWithoutPasswords) {
    for (auto [arguments, shown] : {
             std::pair{"-set|rcon.server.PassWord|+secret|-set|a|b", " -set rcon.server.PassWord *** -set a b"},
             {"+seta|password|two|words|+map|yard", " +seta password *** *** +map yard"},
             {"+sv_privatePassword|secret", " +sv_privatePassword ***"},
             {"+set a 1; set password secret|more", " +set a 1; set password *** ***"},
             {"-connect|grv://se@cret@host:1", " -connect grv://***@host:1"},
             {"+connect|secret@host|+echo|me@home", " +connect ***@host +echo me@home"},
         })
        EXPECT_EQ(Sys::CommandLineForLog(Argv(arguments)), shown);
}

TEST(Platform, TheDefaultHomePathFollowsTheEnvironment) {
    // An empty XDG_DATA_HOME counts as unset and HOME is used instead; with both empty the path is
    // empty too.
    for (auto [data, home, path] : {std::tuple{"/data", "/home/a", "/data/graventhorpe"},
                                    {"", "/home/a", "/home/a/.local/share/graventhorpe"},
                                    {"", "", ""}}) {
        setenv("XDG_DATA_HOME", data, true);
        setenv("HOME", home, true);
        EXPECT_EQ(Sys::DefaultHomePath(), path);
    }
}

TEST(Platform, LocaleNamesAreTakenApart) {
    EXPECT_EQ(accumulate_locstring("en_US.UTF-8"), (LocaleName{"en", "US", "UTF-8"}));
    EXPECT_EQ(accumulate_locstring("DE-de.euro"), (LocaleName{"de", "DE", "euro"}));
    EXPECT_EQ(accumulate_locstring("fr:en"), (LocaleName{"fr"}));
    EXPECT_EQ(accumulate_locstring("_US"), std::nullopt);
}
