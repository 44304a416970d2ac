/*
 * Runs a whole engine on a terminal, or on a pipe, and checks the exact bytes it prints for the
 * keys, signals and commands it is given. Most terminal cases go through Type, which writes keys
 * and then blocks until the expected text appears, so each step starts from a known screen.
 * Settings of the terminal itself are read back through Attributes and IsRestored.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <termios.h>

#include <csignal>

#include "system/harness/engine.h"

using namespace Testing;

namespace {

termios Attributes(Engine& engine) {
    termios attributes{};
    tcgetattr(engine.Process().Terminal(), &attributes);
    return attributes;
}

// Restored means blocking reads with both echo and line buffering on; a single one left off counts
// as not restored.
bool IsRestored(Engine& engine) {
    const bool blocks = !(fcntl(engine.Process().Terminal(), F_GETFL) & O_NONBLOCK);
    return blocks && (Attributes(engine).c_lflag & (ECHO | ICANON)) == (ECHO | ICANON);
}

void Type(Engine& engine, std::string_view keys, std::string_view shown) {
    engine.Process().Write(keys);
    engine.WaitFor(shown);
}

} // namespace

TEST(Terminal, EditsCompletesAndRemembersLines) {
    TempDir home;
    home.Write("conhistory", "echo saved\n");
    Engine engine({.settings = {{"com_ansiColor", "0"}}, .home = &home, .terminal = true});
    engine.WaitFor("Initialization Complete");

    Type(engine, "echo onx", "]echo onx");
    Type(engine, "\x7f", "]echo on");
    // Output first rubs out the prompt with one "\b \b", then prints, then draws the prompt again.
    Type(engine, "e\n", "\b \bone \r\n]");
    // \025 is Ctrl-U, which discards "junk" before "showf" is completed.
    Type(engine, "junk\025showf\t", "]/showfps ");
    Type(engine, "\n", "FPS: ");
    // The name is also the start of undelayAll, so completion lists the matches and stops at
    // "/undelay" without a trailing space.
    Type(engine, "undel\t", "   undelayAll removes all the pending /delay commands\r\n");
    engine.WaitFor("]/undelay");
    // Up arrives in both its normal (\033[A) and application (\033OA) forms. Three steps back
    // reach the line loaded from the file, and one down returns to "echo one".
    for (auto [key, line] : {std::pair{"\033[A", "]/showfps "},
                             {"\033OA", "]echo one"},
                             {"\033[A", "]echo saved"},
                             {"\033[D\033[B", "]echo one"}})
        Type(engine, key, line);
    // The pending "/undelay" was not entered, so it is absent.
    EXPECT_EQ(home.Read("conhistory"), "echo saved\necho one\n/showfps \n");
}

TEST(Terminal, DrawsARecalledLineThatHoldsControlCharactersEscaped) {
    TempDir home;
    home.Write("conhistory", "echo \x1B[2J\x1B]0;owned\x07 end\n");
    Engine engine({.settings = {{"com_ansiColor", "0"}}, .home = &home, .terminal = true});
    engine.WaitFor("Initialization Complete");
    constexpr std::string_view SHOWN = "]echo \\x1B[2J\\x1B]0;owned\\x07 end";
    Type(engine, "\033[A", SHOWN);
    // The whole line as drawn is erased before the next one, escapes included.
    std::string erase;
    // One rub-out per drawn column, prompt included: an escape such as \x1B counts as four.
    for (size_t i = 0; i < SHOWN.size(); i++)
        erase += "\b \b";
    Type(engine, "\025", erase + "]");
}

TEST(Terminal, PrintsInColourAboveTheInputLine) {
    Engine engine({.terminal = true});
    engine.WaitUntilReady();
    Type(engine, "ab", "]ab");
    // A second engine on the same home hands its command to the running one and exits.
    Engine({.arguments = {"+echo", "^1red^*plain"}, .home = &engine.Home()}).Wait();
    // Three rub-outs cover "]ab", which is redrawn after the output.
    engine.WaitFor("\b \b\b \b\b \b\033[31;22mred\033[0mplain \033[0;49;37m\r\n]ab");
}

TEST(Terminal, LosesNothingOfAFlood) {
    const std::string text(100'000, 'x');
    Engine engine({.arguments = {"+echo", text}, .terminal = true});
    engine.WaitFor("\b \b" + text + ' ');
}

TEST(Terminal, IsRestoredHoweverTheEngineEnds) {
    for (const char* command : {"quit\n", "injectFault error\n", "injectFault segfault thread\n"}) {
        Engine engine({.terminal = true});
        engine.WaitUntilReady();
        // Without this, the later check would also pass for an engine that had left the terminal
        // alone.
        EXPECT_FALSE(IsRestored(engine));

        Engine forwarder({.home = &engine.Home(), .terminal = true});
        EXPECT_EQ(forwarder.Wait(), 0);
        EXPECT_TRUE(IsRestored(forwarder));

        // It must not take its own settings for the ones to restore.
        engine.Process().Signal(SIGCONT);
        engine.Process().Write(command);
        engine.Wait();
        EXPECT_TRUE(IsRestored(engine)) << command;
    }
}

TEST(Terminal, IsSetUpAgainOnResuming) {
    Engine engine({.terminal = true});
    engine.WaitUntilReady();
    termios shells = Attributes(engine);
    // In canonical mode input is held back until a newline, so the unterminated text below shows
    // up only if the engine has switched the mode off again.
    shells.c_lflag |= ICANON;
    tcsetattr(engine.Process().Terminal(), TCSANOW, &shells);
    engine.Process().Signal(SIGCONT);
    Type(engine, "no newline", "]no newline");
}

TEST(Terminal, ADumbOneGetsLineMode) {
    Engine engine({.environment = {{"TERM", "dumb"}}, .terminal = true});
    engine.WaitFor("tty console mode disabled");
    // The space before \r\n tells the command's output from the terminal's own echo of the typed
    // line.
    Type(engine, "echo ^1code\n", "^1code \r\n");
}

TEST(PipedScript, RunsWholeAndInOrder) {
    const std::string longWord(10'000, 'w');
    // Variables expand only after a leading slash or backslash; the bare echo prints $x$ as it is,
    // and the empty line prints nothing.
    std::string script = "set x expanded\n/echo $x$\n\\echo $x$\necho $x$\n\necho " + longWord + '\n';
    std::string output = "expanded \nexpanded \n$x$ \n" + longWord + " \n";
    for (int i = 0; i < 10'000; i++) {
        script += "echo " + std::to_string(i) + '\n';
        output += std::to_string(i) + " \n";
    }

    Engine engine;
    // The last command has no newline, so end of input must complete it.
    engine.Process().Write(script + "quit unterminated");
    engine.Process().CloseInput();
    EXPECT_EQ(engine.Wait(), 0);
    EXPECT_NE(engine.Log().find(output + "Quitting: unterminated\n"), std::string::npos);
}

TEST(PipedScript, KeepsItsOrderAcrossADropAndUsesTheDefaultCommand) {
    Engine engine({.settings = {{"com_consoleCommand", "echo said"}}});
    engine.Send("echo waiting; injectFault freeze 0.2; injectFault drop\necho first");
    engine.WaitFor("\nwaiting");
    // Written once "waiting" is out, yet it must run after "echo first", which was queued behind
    // the drop.
    engine.Process().Write("second\n");
    engine.WaitFor("first \nsaid second \n");
}
