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
#include "engine/network/protocol.h"
#include "support/client/server_messages.h"
#include "support/core/log_capture.h"
#include "support/drop.h"
#include "support/filesystem/test_file_system.h"
#include "support/http_site.h"

using testing::ElementsAre;

namespace {

class ClientDownloads : public testing::Test {
public:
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
    ~ClientDownloads() override {
        CL_ClearDownloads();
        downloadHooks = {};
    }

    std::string Parse(auto&& write) {
        MessageBuffer msg;
        Testing::BeginServerMessage(msg, clc.reliableSequence);
        write(msg);
        return Testing::DropMessage([&] { Testing::ParseAsServerMessage(msg, ++sequence); });
    }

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
            MSG_WriteShort(msg, static_cast<int>(chunk.size()));
            MSG_WriteData(msg, std::as_bytes(std::span(chunk)));
        });
    }

    std::string Redirect(std::string_view url, int baseLength) {
        return Parse([&](msg_t& msg) {
            MSG_WriteByte(msg, svc_download);
            MSG_WriteShort(msg, 0xFFFF);
            MSG_WriteString(msg, url);
            MSG_WriteLong(msg, 100);
            MSG_WriteLong(msg, baseLength);
        });
    }

    /// The reliable commands queued since the last call.
    std::vector<std::string> Commands() {
        std::vector<std::string> commands;
        for (; sent < clc.reliableSequence; sent++)
            commands.push_back(clc.reliableCommands[sent + 1]);
        return commands;
    }

    static inline int entered = 0;
    int sequence = 0;
    int sent = 0;
    Testing::TestFileSystem files;
    Testing::LogCapture log;
};

TEST_F(ClientDownloads, MissingPaksComeInBlocksInTheServersOrder) {
    // A pak of the same name that is not the server's stays, and the new one goes beside it.
    files.Home().Write("pkg/b_2.0.tvx", "mine");
    ASSERT_EQ(GameState("a_1.0_0000000a.tvx b_2.0_0000000b.tvx"), "");
    EXPECT_EQ(cls.state, ConnectionState::DOWNLOADING);
    EXPECT_THAT(Commands(), ElementsAre("download a_1.0_0000000a.tvx"));
    EXPECT_TRUE(CL_DownloadInProgress());

    EXPECT_EQ(Block(0, "hel", 5), "");
    // A block that comes before its turn is dropped, and asked for again by what is acknowledged.
    EXPECT_EQ(Block(2, ""), "");
    EXPECT_EQ(Block(1, "lo"), "");
    EXPECT_EQ(Cvar::GetValue("cl_downloadCount"), "5");
    EXPECT_EQ(Block(2, ""), "");
    EXPECT_EQ(files.Home().Read("pkg/a_1.0.tvx"), "hello");
    EXPECT_FALSE(files.Home().Exists("pkg/a_1.0.tvx.tmp"));
    EXPECT_THAT(Commands(), ElementsAre("nextdl 0", "nextdl 1", "nextdl 2", "download b_2.0_0000000b.tvx"));

    // An empty first block is a whole, empty pak; then the paks are loaded again and the server asked for the map.
    EXPECT_EQ(Block(0, "", 0), "");
    EXPECT_EQ(files.Home().Read("pkg/b_2.0_0000000b.tvx"), "");
    EXPECT_EQ(files.Home().Read("pkg/b_2.0.tvx"), "mine");
    EXPECT_THAT(Commands(), ElementsAre("nextdl 0", "donedl"));
    EXPECT_FALSE(CL_DownloadInProgress());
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
                  MSG_WriteLong(msg, -1);
                  MSG_WriteString(msg, "File \"a_1.0_0000000a.tvx\" not found on server for autodownloading.\n");
              }),
              "File \"a_1.0_0000000a.tvx\" not found on server for autodownloading.\n");
}

TEST_F(ClientDownloads, NamesThatWouldLeaveThePakFolderAreRefused) {
    for (const char* paks :
         {"x@config/autoexec.cfg@y_1.0_0000abcd.tvx", "../up_1.0_0000abcd.tvx", "a/../../b_1.0_0000abcd.tvx"}) {
        SCOPED_TRACE(paks);
        EXPECT_EQ(GameState(paks), "Invalid pak name from server: " + std::string(paks));
        EXPECT_NE(cls.state, ConnectionState::DOWNLOADING);
        EXPECT_TRUE(Commands().empty());
        EXPECT_EQ(entered, 0);
        cls.state = ConnectionState::CONNECTED;
    }
}

TEST_F(ClientDownloads, WithoutMissingPaksTheMapIsEnteredAtOnce) {
    ASSERT_EQ(GameState(""), "");
    EXPECT_EQ(entered, 1);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(ClientDownloads, APakThatCannotBeStoredIsNotFetchedAgain) {
    // Folders stand where the pak would go, under either name.
    files.Home().Write("pkg/a_1.0.tvx/keep", "");
    files.Home().Write("pkg/a_1.0_0000000a.tvx/keep", "");
    ASSERT_EQ(GameState("a_1.0_0000000a.tvx"), "");
    Commands();
    EXPECT_EQ(Block(0, "pak", 3), "");
    EXPECT_EQ(Block(1, ""), "");
    EXPECT_TRUE(log.Contains("Failed to move 'pkg/a_1.0_0000000a.tvx.tmp'"));
    EXPECT_THAT(Commands(), ElementsAre("nextdl 0", "nextdl 1", "donedl"));

    // The server's next game state names it still.
    EXPECT_EQ(GameState("a_1.0_0000000a.tvx"), "Could not store a_1.0_0000000a.tvx in the home path");
    EXPECT_TRUE(Commands().empty());

    // Nor is one asked for again whose file cannot be made.
    CL_ClearDownloads();
    files.Home().Write("pkg/b_1.0.tvx.tmp/keep", "");
    ASSERT_EQ(GameState("b_1.0_0000000b.tvx"), "");
    Commands();
    EXPECT_EQ(Block(0, "pak", 3), "");
    EXPECT_TRUE(log.Contains("Could not create pkg/b_1.0.tvx.tmp"));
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
    const Testing::HttpSite site({{"/pkg/PAKSERVER", {.body = "ALLOW_UNRESTRICTED_DOWNLOAD"}},
                                  {"/pkg/a_1.0_0000000a.tvx", {.body = "not the pak"}}});
    const std::string url = site.Address() + "/pkg/a_1.0_0000000a.tvx";
    const int base = static_cast<int>(site.Address().size() + 5);

    ASSERT_EQ(GameState("a_1.0_0000000a.tvx"), "");
    EXPECT_THAT(Commands(), ElementsAre("download a_1.0_0000000a.tvx"));
    EXPECT_EQ(Redirect(url, base), "");
    EXPECT_THAT(Commands(), ElementsAre("wwwdl ack"));
    EXPECT_THAT(PumpUntilCommand(*this), ElementsAre("wwwdl done", "donedl"));
    EXPECT_EQ(files.Home().Read("pkg/a_1.0.tvx"), "not the pak");

    // The server's next game state still names the pak: the bad one goes, and no web site may send it again.
    ASSERT_EQ(GameState("a_1.0_0000000a.tvx"), "");
    EXPECT_TRUE(log.Contains("file a_1.0_0000000a.tvx obtained through download redirect has wrong checksum"));
    EXPECT_FALSE(files.Home().Exists("pkg/a_1.0.tvx"));
    EXPECT_THAT(Commands(), ElementsAre("download a_1.0_0000000a.tvx"));
    EXPECT_EQ(Redirect(url, base), "");
    EXPECT_THAT(Commands(), ElementsAre("wwwdl ack", "wwwdl fail"));
    EXPECT_TRUE(log.Contains("refusing redirect to " + url + " by server (bad checksum)"));
    EXPECT_EQ(site.Requests().size(), 2u);

    // While the server answers, nothing is fetched; its game state starts over, and the pak comes in-band.
    CL_WWWDownload();
    ASSERT_EQ(GameState("a_1.0_0000000a.tvx"), "");
    EXPECT_THAT(Commands(), ElementsAre("download a_1.0_0000000a.tvx"));
    EXPECT_EQ(Block(0, "pak", 3), "");
    EXPECT_EQ(Block(1, ""), "");
    EXPECT_EQ(files.Home().Read("pkg/a_1.0.tvx"), "pak");
}

TEST_F(ClientDownloads, AFailedTransferIsReportedOnceAndWaitsForTheServer) {
    const Testing::HttpSite site({});
    ASSERT_EQ(GameState("a_1.0_0000000a.tvx"), "");
    Commands();
    const std::string url = site.Address() + "/pkg/a_1.0_0000000a.tvx";
    EXPECT_EQ(Redirect(url, static_cast<int>(site.Address().size() + 5)), "");
    EXPECT_THAT(Commands(), ElementsAre("wwwdl ack"));
    EXPECT_THAT(PumpUntilCommand(*this), ElementsAre("wwwdl fail"));
    EXPECT_TRUE(log.Contains("Download failure while getting '" + url + "'"));
    for (int i = 0; i < 3; i++)
        CL_WWWDownload();
    EXPECT_TRUE(Commands().empty());

    // A site that cannot be named fails at once.
    ASSERT_EQ(GameState("a_1.0_0000000a.tvx"), "");
    Commands();
    EXPECT_EQ(Redirect("/a_1.0_0000000a.tvx", 1), "");
    EXPECT_THAT(Commands(), ElementsAre("wwwdl ack", "wwwdl fail"));
    EXPECT_TRUE(log.Contains("Failed to initialize download for '/a_1.0_0000000a.tvx'"));
}

} // namespace
