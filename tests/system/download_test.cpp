#include <gmock/gmock.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>

#include "common/format.h"
#include "standin/content/pak.h"
#include "support/http_site.h"
#include "support/temp_dir.h"
#include "system/harness/engine.h"

using namespace Testing;
using testing::HasSubstr;
using testing::Not;

namespace {

using Settings = std::map<std::string, std::string>;

/// The sample map under a newer version, which only the server has, so that a guest must fetch it to play.
const std::string NEWER_MAP = "pkg/map-yard_0.56.tvx";

std::string BuiltMap() {
    return ReadFile(BuildPath("pkg/map-yard_0.55.tvx"));
}

/// Bytes that do not compress, so that a pak of them is as large.
std::string Noise(size_t length) {
    std::string noise(length, '\0');
    uint64_t state = 1;
    for (char& byte : noise) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        byte = static_cast<char>(state >> 56);
    }
    return noise;
}

/// What a guest lacks and must fetch: where it ends up, its bytes, and how its file name begins.
struct Fetched {
    std::string local;
    std::string content;
    std::string prefix;
};

/// The newer map: a guest without it cannot play.
Fetched NewerMap() {
    return {NEWER_MAP, BuiltMap(), "map-yard_0.56_"};
}

/// A small pak of the server's own, for the tests of the ways to fetch one, which need not wait for the map each time.
Fetched ExtraPak() {
    Content::Pak pak;
    pak.Add("extra.dat", Noise(20000));
    return {"pkg/extra_1.0.tvx", pak.Zip(), "extra_1.0_"};
}

/// Where a guest keeps a pak of the host's "pkg/" that it has fetched.
std::string Downloaded(std::string_view local) {
    return "pkg/downloads/" + std::string(local.substr(4));
}

/// Files of the home path, by name.
using Files = std::map<std::string, std::string>;

const TempDir& HomeWith(TempDir& home, const Fetched& fetched, const Files& files) {
    home.Write(fetched.local, fetched.content);
    for (const auto& [name, content] : files)
        home.Write(name, content);
    return home;
}

/// An engine that plays with a pak that its guests lack, and lets them download as fast as the loopback allows.
struct Host {
    explicit Host(Settings settings = {}, const Files& files = {}, Fetched fetched = NewerMap())
        : fetched(std::move(fetched)),
          engine({.settings = WithDefaults(std::move(settings), this->fetched),
                  .arguments = {"+devmap", "yard"},
                  .home = &HomeWith(home, this->fetched, files)}) {
        engine.WaitFor("Entered yard");
        address = "127.0.0.1:" + engine.Get("net_currentPort");
        remoteName = RemoteName(this->fetched.prefix);
    }

    /// The name with checksum of the pak whose name begins so.
    std::string RemoteName(std::string_view start) {
        const std::string paks = engine.Get("sv_paks");
        const size_t from = paks.find(start);
        return paks.substr(from, paks.find(' ', from) - from);
    }

    static std::map<std::string, std::string> WithDefaults(std::map<std::string, std::string> settings,
                                                           const Fetched& fetched) {
        if (fetched.local != NEWER_MAP)
            settings.emplace("fs_extrapaks", fetched.prefix.substr(0, fetched.prefix.find('_')));
        // The server sends blocks once a frame, so the host draws nothing (which needs cheats) to keep its frames
        // short on a busy machine.
        settings.merge(std::map<std::string, std::string>{{"sv_dl_maxRate", "1000000"}, {"r_skipBackEnd", "1"}});
        return settings;
    }

    Fetched fetched;
    TempDir home;
    Engine engine;
    std::string address;
    /// The file name with checksum that the guests ask for.
    std::string remoteName;
};

/// A guest with a fresh home that joins the host, fetches the map and enters it. Returns the guest's log.
/// With `inBand`, the guest is followed block by block, since a large pak takes long to come that way.
std::string Join(Host& host, std::map<std::string, std::string> settings = {}, bool inBand = false) {
    // A snapshot a second lets one message carry the whole window of blocks.
    settings.merge(std::map<std::string, std::string>{
        {"name", "Guest"}, {"rate", "1000000"}, {"snaps", "1"}, {"logs.level.client.pakDownload", "debug"}});
    Engine guest({.settings = std::move(settings)});
    guest.Send("connect " + host.address);
    while (inBand && guest.WaitFor("Received ").find("Received EOF") == std::string::npos) {
    }
    guest.WaitFor("Entered yard");
    EXPECT_EQ(guest.Home().Read(Downloaded(host.fetched.local)), host.fetched.content);
    EXPECT_FALSE(guest.Home().Exists(Downloaded(host.fetched.local) + ".tmp"));
    return guest.Log();
}

std::string CheckFile() {
    return "ALLOW_UNRESTRICTED_DOWNLOAD";
}

} // namespace

TEST(PakDownload, InBandWithoutAWebSite) {
    Host host(Settings{{"sv_wwwDownload", "0"}});
    Join(host, {}, true);
    host.engine.WaitFor("'Guest' downloading at");
    host.engine.WaitFor("completed");
}

TEST(PakDownload, InBandOverALossyLink) {
    // The pak comes slowly, so that the link has blocks, their acknowledgements and the game state that follows them
    // to lose.
    Host host(Settings{{"sv_wwwDownload", "0"}, {"sv_dl_maxRate", "10000"}}, {}, ExtraPak());
    Engine guest({.settings = {{"name", "Guest"}, {"logs.level.client.pakDownload", "debug"}}});
    guest.Send("connect " + host.address);
    guest.WaitFor("Requesting the download");
    host.engine.Run("set com_dropsim 0.3");
    guest.Run("set com_dropsim 0.3");
    guest.WaitFor("Entered yard");
    EXPECT_EQ(guest.Home().Read(Downloaded(host.fetched.local)), host.fetched.content);
}

namespace {

/// The share of the menu's download bar that is filled: the widest row of pixels in which a run of the bar's colour
/// ends in a run of its track's colour. Nothing when no row does.
std::optional<double> FilledShareOfTheBar(const std::string& tga) {
    constexpr size_t HEADER = 18;
    const auto near = [](const uint8_t* bgr, std::array<int, 3> rgb) {
        return std::abs(bgr[2] - rgb[0]) < 16 && std::abs(bgr[1] - rgb[1]) < 16 && std::abs(bgr[0] - rgb[2]) < 16;
    };
    const auto* pixels = reinterpret_cast<const uint8_t*>(tga.data()) + HEADER;
    const size_t width = static_cast<uint8_t>(tga[12]) | static_cast<uint8_t>(tga[13]) << 8;
    const size_t height = static_cast<uint8_t>(tga[14]) | static_cast<uint8_t>(tga[15]) << 8;
    std::optional<double> share;
    size_t widest = 0;
    for (size_t y = 0; y < height; y++) {
        const uint8_t* row = pixels + 3 * width * y;
        size_t x = 0, filled = 0, track = 0;
        for (; x < width && !near(row + 3 * x, {245, 184, 82}); x++) {
        }
        for (; x < width && near(row + 3 * x, {245, 184, 82}); x++)
            filled++;
        for (; x < width && near(row + 3 * x, {128, 140, 158}); x++)
            track++;
        if (filled && track && filled + track > widest) {
            widest = filled + track;
            share = static_cast<double>(filled) / widest;
        }
    }
    return share;
}

} // namespace

TEST(PakDownload, TheMenuShowsHowMuchHasCome) {
    Host host(Settings{{"sv_wwwDownload", "0"}, {"sv_dl_maxRate", "10000"}}, {}, ExtraPak());
    Engine guest({.settings = {{"name", "Guest"}, {"logs.level.client.pakDownload", "debug"}}});
    guest.Send("connect " + host.address);
    for (int block = 0; block < 4; block++)
        guest.WaitFor("Received block");
    guest.Send("screenshotTGA progress");
    guest.WaitFor("Wrote screenshots/graventhorpe-progress.tga");
    const std::optional<double> share = FilledShareOfTheBar(guest.Home().Read("screenshots/graventhorpe-progress.tga"));
    ASSERT_TRUE(share);
    // Blocks come five times a second, and the menu asks ten times: at least two of the ten have come, and not all.
    EXPECT_GT(*share, 0.15);
    EXPECT_LT(*share, 0.9);
}

TEST(PakDownload, OverHttpAndInBandAfterEachFailureOfTheSite) {
    Host host({}, {}, ExtraPak());
    const std::string pak = host.fetched.content;
    struct Case {
        const char* name;
        std::map<std::string, Page> pages;
        /// What the guest logs on the way; empty for a download that works.
        const char* failure;
    };
    const Case cases[] = {
        {"works", {{"/pkg/PAKSERVER", {.body = CheckFile()}}, {"/pkg/PAK", {.body = pak}}}, ""},
        {"no check file", {{"/pkg/PAK", {.body = pak}}}, "Download server failed PAKSERVER check"},
        {"no pak", {{"/pkg/PAKSERVER", {.body = CheckFile()}}}, "HTTP response code said error"},
        {"short body",
         {{"/pkg/PAKSERVER", {.body = CheckFile()}},
          {"/pkg/PAK", {.body = pak.substr(0, 1000), .declaredLength = pak.size()}}},
         "Download request terminated with error"},
        {"wrong pak",
         {{"/pkg/PAKSERVER", {.body = CheckFile()}}, {"/pkg/PAK", {.body = pak.substr(0, 1000)}}},
         "refusing redirect to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, Page> pages;
        for (const auto& [path, page] : c.pages)
            pages[path == "/pkg/PAK" ? "/pkg/" + host.remoteName : path] = page;
        const HttpSite site(pages);
        host.engine.Run("set sv_wwwBaseURL \"" + site.Address() + "/pkg\"");
        const std::string log = Join(host);
        EXPECT_THAT(host.engine.WaitFor("Redirecting client 'Guest' to "), HasSubstr(host.remoteName));
        if (*c.failure) {
            EXPECT_THAT(log, HasSubstr(c.failure));
            host.engine.WaitFor("falling back to regular downloading for failed file " + host.remoteName);
            host.engine.WaitFor("completed");
        } else {
            EXPECT_EQ(site.Requests().size(), 2u);
        }
    }
}

TEST(PakDownload, ASiteThatSendsMoreThanThePakOrStallsIsLeftForTheServer) {
    Host host({}, {}, ExtraPak());
    const std::string pak = host.fetched.content;
    const std::pair<Page, const char*> cases[] = {
        {{.body = pak + Noise(1 << 20)}, "The download is larger than the server said"},
        {{.body = pak.substr(0, 1000), .declaredLength = pak.size(), .hold = true}, "Timeout was reached"},
    };
    for (const auto& [page, failure] : cases) {
        SCOPED_TRACE(failure);
        const HttpSite site({{"/pkg/PAKSERVER", {.body = CheckFile()}}, {"/pkg/" + host.remoteName, page}});
        host.engine.Run("set sv_wwwBaseURL \"" + site.Address() + "/pkg\"");
        EXPECT_THAT(Join(host, {{"cl_downloadTimeout", "5"}}), HasSubstr(failure));
        host.engine.WaitFor("falling back to regular downloading for failed file " + host.remoteName);
        host.engine.WaitFor("completed");
    }
}

TEST(PakDownload, AnInBandPakThatIsNotTheServersIsRefusedAndLeavesNoFile) {
    // The server sends what its file holds when the guest asks, whatever it listed at the start of the map.
    Host host(Settings{{"sv_wwwDownload", "0"}}, {}, ExtraPak());
    Content::Pak other;
    other.Add("extra.dat", "another");
    const std::pair<const char*, std::string> cases[] = {{"not a zip", Noise(5000)}, {"another pak", other.Zip()}};
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        host.home.Write(host.fetched.local, content);
        Engine guest({.settings = {{"name", "Guest"}}});
        guest.Send("connect " + host.address);
        guest.WaitFor("Refused the download of " + host.remoteName);
        guest.Run("");
        for (const std::string& file : {Downloaded(host.fetched.local), Downloaded(host.fetched.local) + ".tmp",
                                        "pkg/downloads/" + host.remoteName})
            EXPECT_FALSE(guest.Home().Exists(file)) << file;
    }
}

TEST(PakDownload, AnInBandPakThatBreaksOffLeavesNoPartialFile) {
    Content::Pak large;
    large.Add("large.dat", Noise(200000));
    Host host(Settings{{"sv_wwwDownload", "0"}, {"sv_dl_maxRate", "10000"}}, {},
              {"pkg/large_1.0.tvx", large.Zip(), "large_1.0_"});
    Engine guest({.settings = {{"name", "Guest"}, {"logs.level.client.pakDownload", "debug"}}});
    guest.Send("connect " + host.address);
    guest.WaitFor("Received block");
    // The server reads the rest of the file as the blocks are acknowledged.
    host.home.Write(host.fetched.local, "");
    guest.WaitFor("could not be read on the server");
    guest.Run("");
    EXPECT_FALSE(guest.Home().Exists(Downloaded(host.fetched.local) + ".tmp"));
    // The host loads its paks again as it quits.
    host.home.Write(host.fetched.local, host.fetched.content);
}

TEST(PakDownload, AGuestThatQuitsMidwayLeavesNoPartialFile) {
    Content::Pak large;
    large.Add("large.dat", Noise(200000));
    Host host(Settings{{"sv_wwwDownload", "0"}, {"sv_dl_maxRate", "10000"}}, {},
              {"pkg/large_1.0.tvx", large.Zip(), "large_1.0_"});
    // A quit as users have it, which does not tear everything down.
    Engine guest(
        {.settings = {
             {"name", "Guest"}, {"logs.level.client.pakDownload", "debug"}, {"common.pedanticShutdown", "0"}}});
    guest.Send("connect " + host.address);
    // The file is made once the first block has been logged.
    guest.WaitFor("Received block");
    guest.WaitFor("Received block");
    ASSERT_TRUE(guest.Home().Exists(Downloaded(host.fetched.local) + ".tmp"));
    guest.Send("quit");
    EXPECT_EQ(guest.Wait(), 0);
    EXPECT_FALSE(guest.Home().Exists(Downloaded(host.fetched.local) + ".tmp"));
}

TEST(PakDownload, AnInBandDownloadThatStandsStillIsGivenUp) {
    Host host(Settings{{"sv_wwwDownload", "0"}, {"sv_dl_maxRate", "10000"}}, {}, ExtraPak());
    Engine guest(
        {.settings = {{"name", "Guest"}, {"cl_downloadTimeout", "3"}, {"logs.level.client.pakDownload", "debug"}}});
    guest.Send("connect " + host.address);
    guest.WaitFor("Received block");
    host.engine.Run("set com_dropsim 1");
    guest.WaitFor("The download of " + host.remoteName + " made no progress for 3 seconds");
    guest.Run("");
    EXPECT_FALSE(guest.Home().Exists(Downloaded(host.fetched.local) + ".tmp"));
    host.engine.Run("set com_dropsim 0");
}

TEST(PakDownload, AnEmptySiteAddressAndTheFallbackSite) {
    // Without a site the pak comes in-band at once.
    Host host(Settings{{"sv_wwwBaseURL", ""}}, {}, ExtraPak());
    const std::string log = Join(host, {}, true);
    EXPECT_THAT(log, Not(HasSubstr("Bad download base path specification")));
    EXPECT_THAT(log, Not(HasSubstr("Server sent us a new WWW DL")));

    // The fallback site is tried once when the first one fails, and the pak comes from it.
    const HttpSite broken({});
    const HttpSite site(
        {{"/pkg/PAKSERVER", {.body = CheckFile()}}, {"/pkg/" + host.remoteName, {.body = host.fetched.content}}});
    host.engine.Run("set sv_wwwBaseURL \"" + broken.Address() + "/pkg\"; set sv_wwwFallbackURL \"" + site.Address() +
                    "/pkg\"");
    EXPECT_THAT(Join(host), HasSubstr("Download server failed PAKSERVER check"));
    host.engine.WaitFor("sending client 'Guest' to fallback URL");
    EXPECT_EQ(site.Requests().size(), 2u);
}

namespace {

/// Kilobytes of the process's memory, from the line of /proc/<pid>/status that starts with `field`.
long MemoryOf(pid_t pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field))
            return std::stol(line.substr(field.size()));
    }
    ADD_FAILURE() << "no " << field;
    return 0;
}

} // namespace

TEST(PakDownload, ALargePakGoesToDiskAsItComesWhileFramesGoOn) {
    constexpr size_t SIZE = 100 << 20;
    Content::Pak noise;
    noise.Add("noise.dat", Noise(SIZE));
    const std::string pak = noise.Zip();
    Host host({{"fs_extrapaks", "noise"}}, {{"pkg/noise_1.0.tvx", pak}});
    const std::string name = host.RemoteName("noise_1.0_");
    const HttpSite site({{"/pkg/PAKSERVER", {.body = CheckFile()}},
                         {"/pkg/" + name, {.body = pak}},
                         {"/pkg/" + host.remoteName, {.body = BuiltMap()}}});
    host.engine.Run("set sv_wwwBaseURL \"" + site.Address() + "/pkg\"");

    // Under the address sanitizer freed memory stays resident for a while, as much as the frames free: keep that
    // little, so that the figure is the engine's.
    const char* sanitizer = getenv("ASAN_OPTIONS");
    Engine guest(
        {.settings = {{"name", "Guest"}},
         .environment = {{"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":quarantine_size_mb=8"}}});
    guest.WaitUntilReady();
    const pid_t pid = guest.Process().Pid();
    const long before = MemoryOf(pid, "VmRSS:");
    guest.Send("connect " + host.address);
    // Each value is read in a frame of its own. However slow the machine, the download moves on within a while.
    using Clock = std::chrono::steady_clock;
    std::set<int> counts;
    auto deadline = Clock::now() + std::chrono::seconds(ChildProcess::TIMEOUT_SECONDS);
    for (int count = 0; count < static_cast<int>(SIZE) * 9 / 10;) {
        ASSERT_LT(Clock::now(), deadline) << "the download stands still at " << count << " bytes";
        if (guest.Get("cl_downloadName").find(name) == std::string::npos)
            continue;
        if (counts.insert(count = std::stoi(guest.Get("cl_downloadCount"))).second)
            deadline = Clock::now() + std::chrono::seconds(ChildProcess::TIMEOUT_SECONDS);
    }
    EXPECT_GT(counts.size(), 10u);
    EXPECT_LT(MemoryOf(pid, "VmHWM:") - before, 40 << 10) << "kilobytes more than before the download";
    guest.WaitFor("Entered yard");
    EXPECT_EQ(guest.Home().Read(Downloaded("pkg/noise_1.0.tvx")), pak);
}

namespace {

constexpr std::string_view NEWER_BASE_MARKER = "the newer base pak has run";

/// The base pak under a newer version, whose default.cfg says when it runs, with any further files.
Fetched NewerBasePak(const Files& extra = {}) {
    const TempDir scratch;
    Shell(Str::Format("unzip -q '%s' -d '%s'", BuildPath("pkg/graventhorpe_0.55.tvx"), scratch.Path("base")));
    Content::Pak pak;
    pak.AddFolder(scratch.Path("base"));
    pak.Add("default.cfg", scratch.Read("base/default.cfg") + Str::Format("\necho \"%s\"\n", NEWER_BASE_MARKER));
    for (const auto& [name, content] : extra)
        pak.Add(name, content);
    return {"pkg/graventhorpe_0.99.tvx", pak.Zip(), "graventhorpe_0.99_"};
}

/// The line with which an engine reports the load of a pak whose file name begins so.
std::string LoadOf(Engine& engine, std::string_view pak) {
    for (;;) {
        if (std::string line = engine.WaitFor("Loading pak '"); line.find(pak) != std::string::npos)
            return line;
    }
}

} // namespace

TEST(PakDownload, APakFromAServerServesOnlyTheServersThatNameIt) {
    Host host({}, {}, NewerBasePak());
    const HttpSite site(
        {{"/pkg/PAKSERVER", {.body = CheckFile()}}, {"/pkg/" + host.remoteName, {.body = host.fetched.content}}});
    host.engine.Run("set sv_wwwBaseURL \"" + site.Address() + "/pkg\"");
    const TempDir home;
    {
        Engine guest({.settings = {{"name", "Guest"}}, .home = &home});
        guest.Send("connect " + host.address);
        EXPECT_THAT(LoadOf(guest, "graventhorpe_0.99"), HasSubstr(home.Path("pkg/downloads/graventhorpe_0.99.tvx")));
        guest.WaitFor("Entered yard");
        EXPECT_EQ(home.Read("pkg/downloads/graventhorpe_0.99.tvx"), host.fetched.content);

        // The menu, once the guest has left.
        guest.Send("disconnect");
        EXPECT_THAT(LoadOf(guest, "graventhorpe_"), HasSubstr(BuildPath("pkg/graventhorpe_0.55.tvx")));
    }
    // The next start, and the next visit, which fetches nothing.
    Engine guest({.settings = {{"name", "Guest"}, {"logs.level.client.pakDownload", "debug"}}, .home = &home});
    EXPECT_THAT(LoadOf(guest, "graventhorpe_"), HasSubstr(BuildPath("pkg/graventhorpe_0.55.tvx")));
    guest.Send("connect " + host.address);
    EXPECT_THAT(LoadOf(guest, "graventhorpe_0.99"), HasSubstr(home.Path("pkg/downloads/graventhorpe_0.99.tvx")));
    guest.WaitFor("Entered yard");
    EXPECT_THAT(guest.Log(), Not(HasSubstr("Requesting the download")));
    EXPECT_THAT(guest.Log(), Not(HasSubstr(NEWER_BASE_MARKER)));
}

TEST(PakDownload, APakThatFailsItsChecksumIsPassedOverAndLeavesNothingReadable) {
    // Two servers with different paks of one name and version; the guest has a third of its own.
    Host first({}, {}, NewerBasePak({{"first.cfg", "echo \"the first server's pak is readable\""}}));
    const HttpSite firstSite(
        {{"/pkg/PAKSERVER", {.body = CheckFile()}}, {"/pkg/" + first.remoteName, {.body = first.fetched.content}}});
    first.engine.Run("set sv_wwwBaseURL \"" + firstSite.Address() + "/pkg\"");
    Host second({}, {}, NewerBasePak({{"second.cfg", ""}}));
    const HttpSite secondSite(
        {{"/pkg/PAKSERVER", {.body = CheckFile()}},
         {"/pkg/" + second.remoteName, {.body = "", .declaredLength = second.fetched.content.size(), .hold = true}}});
    second.engine.Run("set sv_wwwBaseURL \"" + secondSite.Address() + "/pkg\"");
    TempDir home;
    home.Write("pkg/graventhorpe_0.99.tvx", NewerBasePak({{"own.cfg", ""}}).content);
    Engine guest({.settings = {{"name", "Guest"}, {"logs.level.client.pakDownload", "debug"}}, .home = &home});

    guest.Send("connect " + first.address);
    guest.WaitFor("Entered yard");
    EXPECT_EQ(home.Read("pkg/downloads/graventhorpe_0.99.tvx"), first.fetched.content);
    // The guest's own pak of that name fails the checksum; the one it fetched is found after it.
    guest.Send("disconnect");
    guest.WaitFor("Loading pak '");
    const size_t before = guest.Log().size();
    guest.Send("connect " + first.address);
    guest.WaitFor("Entered yard");
    EXPECT_THAT(guest.Log().substr(before), Not(HasSubstr("Requesting the download")));

    // The first server's pak fails the second's checksum, and none of its files stays while the second's comes.
    guest.Send("connect " + second.address);
    guest.WaitFor("Server sent us a new WWW DL");
    EXPECT_THAT(guest.Run("exec first.cfg"), Not(HasSubstr("the first server's pak is readable")));
}
