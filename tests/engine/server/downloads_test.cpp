/*
 * Drives the server's side of pak downloads for one client and reads the answers as the client
 * would. A test puts a pak into the home folder, passes client commands through Command, and calls
 * Message to have the server write one message and split it into records. Acknowledgements go back
 * through Command, and the download's state lives in the global svs between the calls. Covered are
 * transfer in blocks, resending, refusals, and redirects to a web site with their fallbacks.
 */
#include <unistd.h>

#include <gmock/gmock.h>

#include "engine/core/cvar.h"
#include "engine/filesystem/pak_search.h"
#include "engine/network/message.h"
#include "engine/server/cvars.h"
#include "engine/server/downloads.h"
#include "engine/server/state.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/drop.h"
#include "support/filesystem/test_file_system.h"

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

/// One svc_download record as the client reads it.
struct Record {
    int block = 0;
    int size = 0;     ///< Of the whole file, for block 0 and redirects; -1 for an error
    std::string text; ///< An error's text or a redirect's address
    int siteLength = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const Record&) const = default;
};

// A record takes one of three forms: a redirect marked by block 0xFFFF, an error as block 0 with a
// negative size, or a block of data. The first byte other than svc_download ends the list.
std::vector<Record> ReadRecords(msg_t& msg) {
    MSG_BeginReading(msg);
    std::vector<Record> records;
    while (MSG_ReadByte(msg) == svc_download) {
        Record& r = records.emplace_back();
        // The mask turns a negative short into 0 to 65535, so -1 compares equal to the redirect
        // mark 0xFFFF and high block numbers stay positive.
        r.block = MSG_ReadShort(msg) & 0xFFFF;
        if (r.block == 0xFFFF) {
            r.text = MSG_ReadString(msg);
            r.size = MSG_ReadLong(msg);
            r.siteLength = MSG_ReadLong(msg);
            continue;
        }
        // The size comes with block 0 alone. Later blocks keep the default 0, so the error check
        // below can't apply to them.
        if (r.block == 0)
            r.size = MSG_ReadLong(msg);
        if (r.size < 0) {
            r.text = MSG_ReadString(msg);
            continue;
        }
        // A length of 0 is valid and leaves bytes empty; such a block marks the end of the file.
        r.bytes.resize(MSG_ReadShort(msg) & 0xFFFF);
        MSG_ReadData(msg, std::as_writable_bytes(std::span(r.bytes)));
    }
    return records;
}

std::vector<int> Blocks(const std::vector<Record>& records) {
    std::vector<int> blocks;
    for (const Record& r : records)
        blocks.push_back(r.block);
    return blocks;
}

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    // i * 7 alone repeats every 256 bytes, so all blocks of 2048 would look alike. i / 251 shifts
    // them: block 0 starts with 0 and block 1 with 8, and a swapped or repeated block shows up.
    for (size_t i = 0; i < size; i++)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

struct Downloads : testing::Test {
    // Declared first, so it is destroyed last, after files and log.
    Testing::CvarGuard cvars;

    Downloads() {
        SV_Setup();
        svs.clients = std::vector<client_t>(1);
        client().state = CS_CONNECTED;
        client().name = "Ann";
        client().rate = 90000;
        client().snapshotInterval = 50;
        Cvar_Set("sv_wwwDownload", "0");
    }
    // svs is global, so the client, its download and the advanced time would otherwise carry over
    // into the next test.
    ~Downloads() override { svs = serverStatic_t(); }

    client_t& client() { return svs.clients[0]; }

    /// A pak of `size` bytes; its content need not be an archive, since the server only sends it.
    void AddPak(std::string_view fileName, size_t size) {
        const std::vector<uint8_t> bytes = Pattern(size);
        files.Home().Write(Str::Format("pkg/%s", fileName),
                           std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // Comes after the write, so the paks are listed with the new file in place.
        FS::RefreshPaks();
    }

    // Hands the text to the server's handler for its first word; other words do nothing.
    void Command(std::string_view text) {
        const Cmd::Args args(text);
        const std::string name = args.Argv(0);
        if (name == "download")
            SV_BeginDownload_f(client(), args);
        else if (name == "nextdl")
            SV_NextDownload_f(client(), args);
        else if (name == "stopdl")
            SV_StopDownload_f(client(), args);
        else if (name == "wwwdl")
            SV_WWWDownload_f(client(), args);
    }

    /// Runs a command that drops the client. Without a game module the drop of the slot goes no further than telling
    /// the game, which is not there, so the reason is not seen here.
    void DroppingCommand(std::string_view text) {
        Testing::DropMessage([&] { Command(text); });
        EXPECT_EQ(client().state, CS_ZOMBIE) << text;
    }

    // One call stands for one message to the client, so the number of records shows how much the
    // server puts into a single message.
    std::vector<Record> Message() {
        MessageBuffer msg;
        SV_WriteDownloadToClient(client(), msg);
        return ReadRecords(msg);
    }

    /// Acknowledges every block as it arrives, and gives back the file.
    std::vector<uint8_t> Receive(std::vector<int>& blocks) {
        std::vector<uint8_t> file;
        // The limit of 100 steps ends the loop if the download never finishes; the files used here
        // need at most four blocks.
        for (int step = 0; step < 100 && SV_Downloading(client()); step++) {
            for (const Record& r : Message()) {
                blocks.push_back(r.block);
                file.insert(file.end(), r.bytes.begin(), r.bytes.end());
                // Acknowledging the empty last block is what finishes the download, so
                // SV_Downloading turns false after it.
                Command(Str::Format("nextdl %d", r.block));
            }
        }
        return file;
    }

    Testing::TestFileSystem files;
    Testing::LogCapture log;
};

} // namespace

TEST_F(Downloads, BlocksCarryTheFileAndAnEmptyOneEndsIt) {
    // 5000 bytes are 2048 + 2048 + 904, then empty block 3. 4096 bytes fill two blocks exactly and
    // still need empty block 2. For an empty file, block 0 is already the end.
    const std::tuple<size_t, std::vector<int>> cases[] = {
        {5000, {0, 1, 2, 3}},
        {4096, {0, 1, 2}},
        {0, {0}},
    };
    for (const auto& [size, expected] : cases) {
        AddPak("big_1.0.tvx", size);
        Command("download big_1.0.tvx");
        std::vector<int> blocks;
        EXPECT_EQ(Receive(blocks), Pattern(size)) << size;
        EXPECT_EQ(blocks, expected) << size;
        EXPECT_FALSE(SV_Downloading(client()));
    }
    EXPECT_EQ(log.Count("file \"big_1.0.tvx\" completed"), 3);
}

TEST_F(Downloads, FirstBlockGivesTheSizeAndTheRateLimitsBlocksPerMessage) {
    AddPak("big_1.0.tvx", 5000);
    Command("download big_1.0.tvx");
    const std::vector<Record> first = Message();
    // The client's 90000 is cut to 42000 bytes per second. In 50 ms that is 2100 bytes, which
    // holds one whole block of 2048.
    ASSERT_THAT(Blocks(first), ElementsAre(0, 1)) << "42000 bytes/s for 50 ms is one block, and one more";
    EXPECT_EQ(first[0].size, 5000);
    EXPECT_EQ(first[0].bytes.size(), 2048u);
    EXPECT_EQ(log.Count("'Ann' downloading at sv_dl_maxrate (42000)"), 1);
}

TEST_F(Downloads, AWindowThatIsNotAcknowledgedIsSentAgainAfterASecond) {
    // The file has eight full blocks, then block 8 with 10 bytes, so it is longer than the window
    // and block 8 has to wait for an acknowledgement.
    AddPak("big_1.0.tvx", 8 * 2048 + 10);
    client().rate = 90000;
    Cvar_Set("sv_dl_maxRate", "0"); // below every rate: one block per message
    Command("download big_1.0.tvx");
    std::vector<int> sent;
    // Time stands still during these ten messages, so nothing is due for resending and the last
    // two stay empty.
    for (int i = 0; i < 10; i++)
        for (const Record& r : Message())
            sent.push_back(r.block);
    EXPECT_THAT(sent, ElementsAreArray({0, 1, 2, 3, 4, 5, 6, 7})) << "the window holds eight blocks";
    Command("nextdl 0");
    // The wait of a second is over here too, but the room made by acknowledging block 0 goes to
    // the new block 8 first.
    svs.time += 1001;
    EXPECT_THAT(Blocks(Message()), ElementsAre(8)) << "an acknowledgement moves the window on";
    EXPECT_THAT(Blocks(Message()), ElementsAre()) << "and restarts the wait";
    svs.time += 1001;
    // Resending starts at 1, the oldest block not yet acknowledged, and not at 0.
    EXPECT_THAT(Blocks(Message()), ElementsAre(1));
    Cvar_Reset("sv_dl_maxRate");
}

TEST_F(Downloads, AWrongAcknowledgementDropsTheClient) {
    AddPak("big_1.0.tvx", 5000);
    Command("download big_1.0.tvx");
    // Sends blocks 0 and 1. Block 1 is therefore known to the client, and naming it is wrong
    // because block 0 comes first.
    Message();
    DroppingCommand("nextdl 1");
}

TEST_F(Downloads, RefusalsAreErrorRecords) {
    AddPak("big_1.0.tvx", 100);
    files.AddPak("folder_1.0.tvxdir/", {{"a.txt", "a"}});
    // The last column is sv_allowDownload. The final row names a pak that exists, so the setting
    // is the sole reason for its refusal; the folder pak is refused although it exists.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"download nothing.txt", "File \"nothing.txt\" not found on server for autodownloading.\n", "1"},
        {"download other_1.0.tvx", "File \"other_1.0.tvx\" not found on server for autodownloading.\n", "1"},
        {"download folder_1.0.tvxdir/", "File \"folder_1.0.tvxdir/\" not found on server for autodownloading.\n", "1"},
        {"download big_1.0.tvx",
         "Could not download \"big_1.0.tvx\" because autodownloading is disabled on the server.\n\nYou will need to "
         "get this file elsewhere before you can connect to this server.\n",
         "0"},
    };
    for (auto [command, text, allowed] : cases) {
        Cvar_Set("sv_allowDownload", allowed);
        Command(command);
        EXPECT_THAT(Message(), ElementsAre(Record{.block = 0, .size = -1, .text = text})) << command;
        // The error record ends the download by itself, with no acknowledgement, so the next
        // command starts from a clean slot.
        EXPECT_FALSE(SV_Downloading(client()));
    }
}

TEST_F(Downloads, TooManyBlocksForTheirNumbersAreRefused) {
    AddPak("huge_1.0.tvx", 0);
    // Stretches the file to 65534 blocks of 2048 bytes, 134213632 bytes, without writing them. The
    // paks aren't listed again, so the size has to be read when the download starts.
    ASSERT_EQ(truncate(files.Home().Path("pkg/huge_1.0.tvx").c_str(), int64_t{65534} * 2048), 0);
    Command("download huge_1.0.tvx");
    EXPECT_THAT(Message(),
                ElementsAre(Record{.size = -1, .text = "File \"huge_1.0.tvx\" is too large for autodownloading.\n"}));

    // A web site may send it, but its size does not fit the redirect, which gives it as unknown.
    ASSERT_EQ(truncate(files.Home().Path("pkg/huge_1.0.tvx").c_str(), int64_t{3} << 30), 0);
    Cvar_Set("sv_wwwDownload", "1");
    Cvar_Set("sv_wwwBaseURL", "http://127.0.0.1:8080/pkg");
    Command("download huge_1.0.tvx");
    EXPECT_THAT(Message(), ElementsAre(testing::Field(&Record::size, 0)));
}

TEST_F(Downloads, TheHttpRoadFallsBackOnceAndThenGoesInBand) {
    AddPak("big_1.0.tvx", 5000);
    Cvar_Set("sv_wwwDownload", "1");
    Cvar_Set("sv_wwwBaseURL", "http://127.0.0.1:8080/pkg");
    Cvar_Set("sv_wwwFallbackURL", "http://127.0.0.1:8081");

    Command("download big_1.0.tvx");
    // siteLength covers the base address and the slash after it, 25 + 1 characters; the rest of
    // the text is the pak's name.
    EXPECT_THAT(Message(),
                ElementsAre(Record{
                    .block = 0xFFFF, .size = 5000, .text = "http://127.0.0.1:8080/pkg/big_1.0.tvx", .siteLength = 26}));
    EXPECT_EQ(Message().size(), 1u) << "the redirect comes again until the client confirms it";
    EXPECT_EQ(log.Count("Redirecting client 'Ann' to http://127.0.0.1:8080/pkg/big_1.0.tvx"), 1);
    Command("wwwdl ack");
    Command("wwwdl fail");
    EXPECT_EQ(client().state, CS_PRIMED) << "the game state is sent again";

    Command("download big_1.0.tvx");
    // The failure is remembered for this file, so the same command now leads to the second site.
    // Its base of 21 characters and the slash give 22, without the pkg folder.
    EXPECT_THAT(Message(),
                ElementsAre(Record{
                    .block = 0xFFFF, .size = 5000, .text = "http://127.0.0.1:8081/big_1.0.tvx", .siteLength = 22}));
    Command("wwwdl ack");
    // A wrong checksum is logged, and counts as a failure of the second site as well, which leaves
    // sending the file in blocks.
    Command("wwwdl chkfail");
    EXPECT_EQ(log.Count("had wrong checksum"), 1);

    Command("download big_1.0.tvx");
    EXPECT_THAT(Blocks(Message()), ElementsAre(0, 1));
    EXPECT_EQ(log.Count("falling back to regular downloading for failed file big_1.0.tvx"), 1);
}

TEST_F(Downloads, UnexpectedHttpReportsDropTheClient) {
    const std::tuple<const char*, const char*> cases[] = {
        {"wwwdl ack", "SV_WWWDownload: unexpected wwwdl 'ack' for client 'Ann'"},
        {"wwwdl bogus", "SV_WWWDownload: unexpected wwwdl 'bogus' for client 'Ann'"},
    };
    for (auto [command, notice] : cases) {
        // The client is reused, and the drop before left it as CS_ZOMBIE.
        client().state = CS_CONNECTED;
        DroppingCommand(command);
        EXPECT_EQ(log.Count(notice), 1) << command;
    }
    client().state = CS_CONNECTED;
    // Without a redirect even a made-up word is reported as unexpected, since that check comes
    // first. Setting both flags by hand gets past it to the check of the word itself.
    client().download.wwwRedirected = client().download.wwwAcknowledged = true;
    DroppingCommand("wwwdl bogus");
    EXPECT_EQ(log.Count("SV_WWWDownload: unknown wwwdl subcommand 'bogus' for client 'Ann'"), 1);
}
