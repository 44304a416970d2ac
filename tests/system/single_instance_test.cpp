/*
 * Starts several engines on one home folder and checks what becomes of the later ones. A later
 * engine finds the first through a socket in a folder named after the home, hands over its
 * commands and exits with 0. If it can use neither the socket nor the lock in the home, it exits
 * with 1.
 */
#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>

#include "common/md5.h"
#include "system/harness/engine.h"

using namespace Testing;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// The hash is taken of the canonical path, so symbolic links on the way do not change the name.
// The home must exist already, or canonical throws.
std::string SocketFolder(const TempDir& home) {
    return home.Path(".graventhorpe-" + Com_MD5Buffer(AsBytes(fs::canonical(home.Path()).string())));
}

} // namespace

TEST(SingleInstanceThread, ASecondStartForwardsItsCommands) {
    Engine first;
    first.WaitUntilReady();

    const std::string text(9000, 'x');
    Engine second({.arguments = {"+echo", text, "+echo", "and more"}, .home = &first.Home()});
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_THAT(second.Log(), HasSubstr("Existing instance found\nForwarding commands to existing instance\n"));
    first.WaitFor('\n' + text + " \nand more \n");

    Engine third({.home = &first.Home()});
    EXPECT_EQ(third.Wait(), 0);
    EXPECT_THAT(third.Log(), HasSubstr("No commands given, exiting..."));

    EXPECT_TRUE(fs::exists(SocketFolder(first.Home())));
    EXPECT_EQ(first.Quit(), 0);
    EXPECT_FALSE(fs::exists(SocketFolder(first.Home())));
    EXPECT_THAT(first.Home().Read("torvex.log"), HasSubstr(text));
}

TEST(SingleInstance, RecoversFromAKillEvenWithASocketPathThatIsCut) {
    TempDir home;
    // Pads the path to about 80 characters. The subtraction is unsigned, so the home's own path
    // must be shorter than that.
    const std::string longFolder = home.Path(std::string(80 - home.Path().size(), 't'));
    fs::create_directory(longFolder);
    for (const std::string& temporary : {home.Path(), longFolder}) {
        const EngineOptions options{.environment = {{"TMPDIR", temporary}}, .home = &home};
        Engine killed(options);
        killed.WaitUntilReady();
        // SIGKILL cannot be caught, so the engine leaves its socket file behind and the next start
        // is refused there.
        killed.Process().Signal(SIGKILL);
        EXPECT_EQ(killed.Wait(), -SIGKILL);

        Engine next(options);
        next.WaitFor("Could not connect to existing instance: Connection refused");
        next.WaitUntilReady();
        EXPECT_EQ(Engine(options).Wait(), 0);
    }
    EXPECT_TRUE(fs::is_empty(longFolder));
}

TEST(SingleInstance, TheLockHoldsWhereTheSocketCannotBeFound) {
    Engine first;
    first.WaitUntilReady();
    TempDir elsewhere;
    // Another TMPDIR hides the first engine's socket, so only the lock in the shared home can stop
    // this start.
    Engine second({.environment = {{"TMPDIR", elsewhere.Path()}}, .home = &first.Home()});
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_THAT(second.Log(), HasSubstr("Could not acquire singleton lock: "));
    EXPECT_TRUE(first.Home().Exists("lock"));
}

TEST(SingleInstance, RefusesASocketFolderThatOthersCouldControl) {
    for (const bool link : {false, true}) {
        TempDir home, target;
        if (link) {
            fs::create_directory_symlink(target.Path(), SocketFolder(home));
        } else {
            fs::create_directory(SocketFolder(home));
            // Set separately, because the umask narrows the mode that a new folder gets.
            fs::permissions(SocketFolder(home), fs::perms::all);
        }
        Engine engine({.home = &home});
        EXPECT_EQ(engine.Wait(), 1);
        EXPECT_THAT(engine.Log(), HasSubstr("Could not bind singleton socket at file: "));
    }
}
