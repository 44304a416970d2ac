/*
 * Plays the server against the client's pak downloads: hand-built messages go through the client's
 * own parser, and the tests look at the commands it queues, the files under the home path, the log
 * and the text of a dropped connection. A game state names the wanted paks and starts the first
 * download; blocks or a redirect then answer it, and "donedl" closes the round. A game state
 * therefore has to come before the blocks or redirect that belong to it. Commands() hands out what
 * was queued since its last call, so a test that skips a check still calls it to discard old
 * commands.
 */
#include "engine/client/downloads.h"

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_cvar.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_name.h"
#include "engine/network/protocol.h"
#include "standin/content/pak.h"
#include "support/client/server_messages.h"
#include "support/core/log_capture.h"
#include "support/drop.h"
#include "support/filesystem/test_file_system.h"
#include "support/http_site.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

/// A pak as a server has it: its bytes, and the name with checksum by which it asks for them.
struct ServerPak {
    std::string bytes;
    std::string remote;
};

// The checksum is computed from an archive on disk, so the zip is first written to a scratch
// folder that goes away on return. Zip() runs twice, and the name fits the returned bytes because
// both runs give the same archive. The same name with other content gives another remote name,
// which the in-band refusal test uses to pass off a wrong pak.
ServerPak MakePak(std::string_view name, std::string_view content) {
    Content::Pak pak;
    pak.Add("x", content);
    const Testing::TempDir scratch;
    const std::string path = scratch.Write("pak", pak.Zip());
    return {pak.Zip(), FS::MakePakName(name, "1.0", FS::PakPath::ArchiveChecksum(path))};
}

class ClientDownloads : public testing::Test {
public:
    // The members are already built when this body runs, so the clearing happens with the test
    // file system and log capture in place. Commands() counts from 0 in each test, which relies on
    // the cleared connection starting its reliable sequence there too.
    ClientDownloads() {
        Com_RegisterFrameCvars();
        CL_ClearConnection();
        CL_ClearState();
        CL_ClearDownloads();
        Cvar_Set("sv_running", "0");
        Cvar_Set("cl_allowDownload", "1");
        downloadHooks.complete = [] { entered++; };
        entered = 0;
        cls.state = ConnectionState::CONNECTED;
    }
    // This body runs before the members are destroyed, so open downloads are dropped while the
    // test file system still exists.
    ~ClientDownloads() override {
        CL_ClearDownloads();
        downloadHooks = {};
    }

    // Returns the text with which the message dropped the connection, or an empty string if it was
    // taken. The sequence number goes up by one for each message, starting at 1, so no message
    // looks like a repeat of an earlier one.
    std::string Parse(auto&& write) {
        MessageBuffer msg;
        Testing::BeginServerMessage(msg, clc.reliableSequence);
        write(msg);
        return Testing::DropMessage([&] { Testing::ParseAsServerMessage(msg, ++sequence); });
    }

    // The pak list travels in an info string inside config string 1. Several names are parted by a
    // space, and an empty list means that the server wants none.
    std::string GameState(std::string_view paks) {
        return Parse([&](msg_t& msg) {
            Testing::WriteGameState(msg, 0, {{1, "\\sv_serverid\\3\\sv_paks\\" + std::string(paks)}});
        });
    }

    /// An in-band block; block 0 also gives the size.
    std::string Block(int block, std::string_view chunk, int size = 0) {
        return Parse([&](msg_t& msg) {
            MSG_WriteByte(msg, svc_download);
            MSG_WriteShort(msg, block);
            if (block == 0)
                MSG_WriteLong(msg, size);
            // The chunk length is a 16-bit field, so a test has to keep its chunks small. A length
            // of 0 marks the end of the pak.
            MSG_WriteShort(msg, static_cast<int>(chunk.size()));
            MSG_WriteData(msg, std::as_bytes(std::span(chunk)));
        });
    }

    // baseLength counts the characters of the URL up to and including the slash before the pak's
    // name. The rest is the file to fetch.
    std::string Redirect(std::string_view url, int baseLength, int size = 100) {
        return Parse([&](msg_t& msg) {
            MSG_WriteByte(msg, svc_download);
            // All bits set, which is -1 as a signed short, stands where a block number would be
            // and tells a redirect from a block.
            MSG_WriteShort(msg, 0xFFFF);
            MSG_WriteString(msg, url);
            MSG_WriteLong(msg, size);
            MSG_WriteLong(msg, baseLength);
        });
    }

    /// The reliable commands queued since the last call.
    std::vector<std::string> Commands() {
        std::vector<std::string> commands;
        // Command n lies at index n and the first one is number 1. With sent at 0 and a sequence
        // of 2, the loop reads entries 1 and 2 and leaves sent at 2.
        for (; sent < clc.reliableSequence; sent++)
            commands.push_back(clc.reliableCommands[sent + 1]);
        return commands;
    }

    // Counts the calls of the completion hook. It is static because the hook's lambda captures
    // nothing, and the constructor sets it back to 0 for each test.
    static inline int entered = 0;
    int sequence = 0;
    int sent = 0;
    Testing::TestFileSystem files;
    Testing::LogCapture log;
};

TEST_F(ClientDownloads, MissingPaksComeInBlocksInTheServersOrder) {
    const ServerPak a = MakePak("a", "hello"), b = MakePak("b", "world");
    // A pak of the same name that is not the server's stays, and the new one goes beside it.
    files.Home().Write("pkg/downloads/b_1.0.tvx", "mine");
    ASSERT_EQ(GameState(a.remote + " " + b.remote), "");
    EXPECT_EQ(cls.state, ConnectionState::DOWNLOADING);
    // One pak is fetched at a time: b is asked for after a has been stored.
    EXPECT_THAT(Commands(), ElementsAre("download " + a.remote));
    EXPECT_TRUE(CL_DownloadInProgress());

    const int size = static_cast<int>(a.bytes.size());
    EXPECT_EQ(Block(0, a.bytes.substr(0, 3), size), "");
    // A block that comes before its turn is dropped, and asked for again by what is acknowledged.
    EXPECT_EQ(Block(2, ""), "");
    EXPECT_EQ(Block(1, a.bytes.substr(3)), "");
    // The count adds up the accepted chunks, 3 bytes and then the remaining size - 3. The early
    // empty block added nothing and did not end the file.
    EXPECT_EQ(Cvar::GetValue("cl_downloadCount"), std::to_string(size));
    EXPECT_EQ(Block(2, ""), "");
    EXPECT_EQ(files.Home().Read("pkg/downloads/a_1.0.tvx"), a.bytes);
    EXPECT_FALSE(files.Home().Exists("pkg/downloads/a_1.0.tvx.tmp"));
    // The early block 2 left no command of its own, so the acknowledgements run 0, 1, 2 without a
    // gap. The closing empty block is acknowledged like the others before the next pak is
    // requested.
    EXPECT_THAT(Commands(), ElementsAre("nextdl 0", "nextdl 1", "nextdl 2", "download " + b.remote));

    // A pak in one block; then the paks are loaded again and the server asked for the map.
    EXPECT_EQ(Block(0, b.bytes, static_cast<int>(b.bytes.size())), "");
    EXPECT_EQ(Block(1, ""), "");
    // The short name b_1.0.tvx is taken by the player's own file, so this pak keeps its checksum
    // in the file name, while a went to the short one.
    EXPECT_EQ(files.Home().Read("pkg/downloads/" + b.remote), b.bytes);
    EXPECT_EQ(files.Home().Read("pkg/downloads/b_1.0.tvx"), "mine");
    EXPECT_THAT(Commands(), ElementsAre("nextdl 0", "nextdl 1", "donedl"));
    EXPECT_FALSE(CL_DownloadInProgress());
    // Finishing the downloads does not enter the map by itself. The client has sent "donedl" and
    // waits for the server's next game state.
    EXPECT_EQ(entered, 0);

    // A block that nobody asked for is refused.
    EXPECT_EQ(Block(3, "x"), "");
    EXPECT_THAT(Commands(), ElementsAre("stopdl"));
}

TEST_F(ClientDownloads, TheServersRefusalEndsTheConnection) {
    ASSERT_EQ(GameState("a_1.0_0000000a.tvx"), "");
    EXPECT_EQ(Parse([](msg_t& msg) {
                  MSG_WriteByte(msg, svc_download);
                  MSG_WriteShort(msg, 0);
                  // A size of -1 in block 0 says that a reason follows instead of data. The client
                  // drops the connection with that text unchanged.
                  MSG_WriteLong(msg, -1);
                  MSG_WriteString(msg, "File \"a_1.0_0000000a.tvx\" not found on server for autodownloading.\n");
              }),
              "File \"a_1.0_0000000a.tvx\" not found on server for autodownloading.\n");
}

TEST_F(ClientDownloads, NamesThatWouldLeaveThePakFolderAreRefused) {
    // The names try a path in the middle after an @, a leading parent folder, and a parent folder
    // further in. One bad name refuses the whole list, before any command is queued.
    for (const char* paks :
         {"x@config/autoexec.cfg@y_1.0_0000abcd.tvx", "../up_1.0_0000abcd.tvx", "a/../../b_1.0_0000abcd.tvx"}) {
        SCOPED_TRACE(paks);
        EXPECT_EQ(GameState(paks), "Invalid pak name from server: " + std::string(paks));
        EXPECT_NE(cls.state, ConnectionState::DOWNLOADING);
        EXPECT_TRUE(Commands().empty());
        EXPECT_EQ(entered, 0);
        // Puts the state back for the next name, whatever the refusal left in it.
        cls.state = ConnectionState::CONNECTED;
    }
}

TEST_F(ClientDownloads, WithoutMissingPaksTheMapIsEnteredAtOnce) {
    ASSERT_EQ(GameState(""), "");
    EXPECT_EQ(entered, 1);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(ClientDownloads, APakThatCannotBeStoredIsNotFetchedAgain) {
    const ServerPak a = MakePak("a", "pak");
    // Folders stand where the pak would go, under either name.
    files.Home().Write("pkg/downloads/a_1.0.tvx/keep", "");
    files.Home().Write("pkg/downloads/" + a.remote + "/keep", "");
    ASSERT_EQ(GameState(a.remote), "");
    Commands();
    EXPECT_EQ(Block(0, a.bytes, static_cast<int>(a.bytes.size())), "");
    EXPECT_EQ(Block(1, ""), "");
    EXPECT_TRUE(log.Contains("Failed to move 'pkg/downloads/" + a.remote + ".tmp'"));
    EXPECT_FALSE(files.Home().Exists("pkg/downloads/" + a.remote + ".tmp"));
    // The failed move does not drop the connection. The server sees an ordinary end of the
    // downloads, and the failure is remembered on the client.
    EXPECT_THAT(Commands(), ElementsAre("nextdl 0", "nextdl 1", "donedl"));

    // The server's next game state names it still.
    EXPECT_EQ(GameState(a.remote), "Could not store " + a.remote + " in the home path");
    EXPECT_TRUE(Commands().empty());

    // Nor is one asked for again whose file cannot be made.
    CL_ClearDownloads();
    files.Home().Write("pkg/downloads/b_1.0.tvx.tmp/keep", "");
    ASSERT_EQ(GameState("b_1.0_0000000b.tvx"), "");
    Commands();
    EXPECT_EQ(Block(0, "pak", 3), "");
    EXPECT_TRUE(log.Contains("Could not create pkg/downloads/b_1.0.tvx.tmp"));
    // The temporary file is opened when block 0 arrives, so the failure shows here as "stopdl" in
    // place of "nextdl 0".
    EXPECT_THAT(Commands(), ElementsAre("stopdl", "donedl"));
    EXPECT_EQ(GameState("b_1.0_0000000b.tvx"), "Could not store b_1.0_0000000b.tvx in the home path");
}

/// Steps the transfer frame by frame until a command is queued.
std::vector<std::string> PumpUntilCommand(auto& test) {
    for (int i = 0; i < 10000; i++) {
        CL_WWWDownload();
        if (std::vector<std::string> commands = test.Commands(); !commands.empty())
            return commands;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the transfer did not end";
    return {};
}

TEST_F(ClientDownloads, APakThatCameWrongFromTheSiteIsDeletedAndFetchedInBand) {
    const ServerPak a = MakePak("a", "pak");
    const Testing::HttpSite site(
        {{"/pkg/PAKSERVER", {.body = "ALLOW_UNRESTRICTED_DOWNLOAD"}}, {"/pkg/" + a.remote, {.body = "not the pak"}}});
    const std::string url = site.Address() + "/pkg/" + a.remote;
    // The 5 is the length of "/pkg/": with an address of 22 characters the base is 27 long and the
    // pak's name starts at index 27.
    const int base = static_cast<int>(site.Address().size() + 5);

    // It never takes the pak's name.
    ASSERT_EQ(GameState(a.remote), "");
    EXPECT_THAT(Commands(), ElementsAre("download " + a.remote));
    EXPECT_EQ(Redirect(url, base), "");
    EXPECT_THAT(Commands(), ElementsAre("wwwdl ack"));
    // The server is told that the transfer is done although the content was refused. The wrong
    // checksum comes up again when the next game state arrives.
    EXPECT_THAT(PumpUntilCommand(*this), ElementsAre("wwwdl done", "donedl"));
    EXPECT_TRUE(log.Contains("Download of " + a.remote + " from '" + url + "' refused: "));
    EXPECT_FALSE(files.Home().Exists("pkg/downloads/a_1.0.tvx"));
    EXPECT_FALSE(files.Home().Exists("pkg/downloads/a_1.0.tvx.tmp"));

    // The server's next game state still names the pak, and no web site may send it again.
    ASSERT_EQ(GameState(a.remote), "");
    EXPECT_TRUE(log.Contains("file " + a.remote + " obtained through download redirect has wrong checksum"));
    EXPECT_THAT(Commands(), ElementsAre("download " + a.remote));
    EXPECT_EQ(Redirect(url, base), "");
    // The redirect is acknowledged before it is judged, so a refused one queues both commands.
    EXPECT_THAT(Commands(), ElementsAre("wwwdl ack", "wwwdl fail"));
    EXPECT_TRUE(log.Contains("refusing redirect to " + url + " by server (bad checksum)"));
    // Both requests, for the check file and for the pak, belong to the first redirect. The second
    // was refused without asking the site.
    EXPECT_EQ(site.Requests().size(), 2u);

    // While the server answers, nothing is fetched; its game state starts over, and the pak comes in-band.
    CL_WWWDownload();
    ASSERT_EQ(GameState(a.remote), "");
    EXPECT_THAT(Commands(), ElementsAre("download " + a.remote));
    EXPECT_EQ(Block(0, a.bytes, static_cast<int>(a.bytes.size())), "");
    EXPECT_EQ(Block(1, ""), "");
    EXPECT_EQ(files.Home().Read("pkg/downloads/a_1.0.tvx"), a.bytes);
}

TEST_F(ClientDownloads, AnInBandPakIsRefusedUnlessItIsWhatTheServerSaid) {
    const ServerPak a = MakePak("a", "pak"), other = MakePak("a", "other");
    const int size = static_cast<int>(a.bytes.size());
    struct Case {
        const char* name;
        std::string first, second;
        int declared;
        std::string reason;
    };
    // With block 0 accepted, each case fails at block 1: four bytes beyond the size, an end after
    // 10 bytes, a valid pak with another checksum, and three bytes of three that are no archive.
    // The last two have the right length, so counting bytes would not catch them.
    const Case cases[] = {
        {"more than declared", a.bytes, "more", size, "more than the " + std::to_string(size) + " bytes"},
        {"less than declared", a.bytes.substr(0, 10), "", size, "10 bytes instead of " + std::to_string(size)},
        {"another pak", other.bytes, "", static_cast<int>(other.bytes.size()), "its checksum is "},
        {"not a zip", "pak", "", 3, "Bad zip file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ended in a drop, so its download record is cleared and the same pak can
        // be asked for anew.
        CL_ClearDownloads();
        ASSERT_EQ(GameState(a.remote), "");
        EXPECT_EQ(Block(0, c.first, c.declared), "");
        const std::string drop = Block(1, c.second);
        EXPECT_THAT(drop, HasSubstr("Refused the download of " + a.remote + ": "));
        EXPECT_THAT(drop, HasSubstr(c.reason));
        EXPECT_FALSE(files.Home().Exists("pkg/downloads/a_1.0.tvx"));
        EXPECT_FALSE(files.Home().Exists("pkg/downloads/a_1.0.tvx.tmp"));
    }
}

TEST_F(ClientDownloads, AnInBandDownloadThatStandsStillIsGivenUp) {
    ASSERT_EQ(GameState("a_1.0_0000000a.tvx"), "");
    // Moves the client's clock by hand and runs one step, so the test needs no real waiting.
    const auto wait = [](int milliseconds) {
        cls.realtime += milliseconds;
        return Testing::DropMessage([] { CL_WWWDownload(); });
    };
    EXPECT_EQ(wait(29000), "");
    // Two of three bytes keep the download unfinished and restart the time limit. After the next
    // wait 58 seconds have passed in all, but 29 since this block. The last wait makes that 31,
    // which is over the limit of 30.
    EXPECT_EQ(Block(0, "pa", 3), "");
    EXPECT_EQ(wait(29000), "");
    EXPECT_TRUE(files.Home().Exists("pkg/downloads/a_1.0.tvx.tmp"));
    EXPECT_EQ(wait(2000), "The download of a_1.0_0000000a.tvx made no progress for 30 seconds");
    EXPECT_FALSE(files.Home().Exists("pkg/downloads/a_1.0.tvx.tmp"));
}

TEST_F(ClientDownloads, AFailedTransferIsReportedOnceAndWaitsForTheServer) {
    // A site without pages cannot serve the check file, so the transfer ends after a single
    // request.
    const Testing::HttpSite site({});
    ASSERT_EQ(GameState("a_1.0_0000000a.tvx"), "");
    Commands();
    const std::string url = site.Address() + "/pkg/a_1.0_0000000a.tvx";
    EXPECT_EQ(Redirect(url, static_cast<int>(site.Address().size() + 5)), "");
    EXPECT_THAT(Commands(), ElementsAre("wwwdl ack"));
    EXPECT_THAT(PumpUntilCommand(*this), ElementsAre("wwwdl fail"));
    EXPECT_TRUE(log.Contains("Download failure while getting '" + url + "'"));
    // Further steps must neither repeat the report nor try the site again while the server has yet
    // to answer.
    for (int i = 0; i < 3; i++)
        CL_WWWDownload();
    EXPECT_TRUE(Commands().empty());

    // A site that cannot be named fails at once.
    ASSERT_EQ(GameState("a_1.0_0000000a.tvx"), "");
    Commands();
    // The base is the lone slash, which names no host, so the failure is queued while the message
    // is still being parsed.
    EXPECT_EQ(Redirect("/a_1.0_0000000a.tvx", 1), "");
    EXPECT_THAT(Commands(), ElementsAre("wwwdl ack", "wwwdl fail"));
    EXPECT_TRUE(log.Contains("Failed to initialize download for '/a_1.0_0000000a.tvx'"));

    // Nor is a site followed with a size that makes no sense; an unknown one, of a pak too large for 32 bits, is.
    ASSERT_EQ(GameState("a_1.0_0000000a.tvx"), "");
    Commands();
    EXPECT_EQ(Redirect(url, static_cast<int>(site.Address().size() + 5), -1), "");
    EXPECT_THAT(Commands(), ElementsAre("wwwdl ack", "wwwdl fail"));
    EXPECT_TRUE(log.Contains("refusing redirect to " + url + " by server (bad size)"));
    // Still the one request of the first redirect: neither the nameless site nor the bad size led
    // to another.
    EXPECT_EQ(site.Requests().size(), 1u);

    ASSERT_EQ(GameState("a_1.0_0000000a.tvx"), "");
    Commands();
    EXPECT_EQ(Redirect(url, static_cast<int>(site.Address().size() + 5), 0), "");
    EXPECT_THAT(Commands(), ElementsAre("wwwdl ack"));
    EXPECT_THAT(PumpUntilCommand(*this), ElementsAre("wwwdl fail"));
    // The size of 0 let the redirect through, so the site was asked once more. The transfer failed
    // for want of the check file, not because of the size.
    EXPECT_EQ(site.Requests().size(), 2u);
}

} // namespace
