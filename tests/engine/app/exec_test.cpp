/*
 * Runs exec and preset on a file system with one pak and a home directory, and compares the whole
 * output. The scripts in the pak and in the home directory print different words, so the output
 * tells which one ran.
 */
#include <gmock/gmock.h>

#include "support/core/log_capture.h"
#include "support/filesystem/test_file_system.h"

using namespace Testing;
using testing::ElementsAre;
using testing::HasSubstr;

TEST(Exec, RunsAScriptNextWithItsArguments) {
    TestFileSystem files;
    files.Mount({{"a.cfg", "echo packed"}});
    // It has the same name as the script in the pak: exec runs this one, preset the packed one.
    files.Home().Write("config/a.cfg", "echo $arg_count$ [$arg_0$] [$arg_1$] [$arg_all$]\necho end");
    files.Home().Write("config/b.cfg", "echo b");
    files.Home().Write("outside.cfg", "echo outside");

    // Without an option, a script is announced and a failure is reported. -q drops the
    // announcement, -f the report of a failure, and -s both.
    for (auto [commands, output] : {
             std::pair{R"(exec a.cfg one "two; words"; echo after)",
                       "execing 'a.cfg'\n2 [one] [two; words] [one two; words] \nend \nafter "},
             {"preset a.cfg", "execing 'a.cfg'\npacked "},
             {"exec -q b.cfg; exec -s b.cfg", "b \nb "},
             {"exec -x b.cfg", "execing 'b.cfg'\nb "},
             {"exec -f missing.cfg; preset -s missing.cfg", ""},
             {"exec -q b", "couldn't exec 'b'"},
             {"exec -f", "couldn't exec '-f'"},
             {"preset b.cfg", "couldn't exec 'b.cfg'"},
             {"exec ../outside.cfg", "couldn't exec '../outside.cfg'"},
         })
        EXPECT_EQ(RunCommands(commands), output) << commands;
    EXPECT_THAT(RunCommands("preset"), HasSubstr("<filename> [<arguments>…] — execute a script file from a pak (-q"));
}

TEST(Exec, CompletesScriptNames) {
    TestFileSystem files;
    files.Mount({{"packed.cfg", ""}, {"packed.txt", ""}});
    files.Home().Write("config/mine.cfg", "");
    EXPECT_THAT(CompleteLine("exec m"), ElementsAre("mine.cfg"));
    EXPECT_THAT(CompleteLine("preset -q p"), ElementsAre("packed.cfg"));
    // Only the script name is completed, not the arguments after it.
    EXPECT_THAT(CompleteLine("exec mine.cfg m"), ElementsAre());
}
