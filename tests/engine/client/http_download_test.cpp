/*
 * Runs HTTP downloads against a small local site and compares the resulting status, file, log and
 * requests. DL_BeginDownload checks its arguments and starts a transfer, and DL_DownloadLoop is
 * then called until the status is no longer RUNNING. The site is first asked for PAKSERVER and
 * then, if that file is right, for the pak.
 */
#include <chrono>
#include <thread>

#include <gmock/gmock.h>

#include "engine/client/http_download.h"
#include "engine/core/cvar_registry.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/filesystem/test_file_system.h"
#include "support/http_site.h"

using testing::HasSubstr;

namespace {

// The text after the first word shows that the beginning of the file is what counts.
const std::string CHECK_FILE = "ALLOW_UNRESTRICTED_DOWNLOAD and whatever follows";

struct HttpDownload : testing::Test {
    // Ends any transfer still open while the file system, the log and the site exist, since
    // members are destroyed after this body.
    ~HttpDownload() override { DL_Shutdown(); }

    /// Runs the transfer to its end, for at most ten seconds.
    DownloadStatus Finish() {
        for (int i = 0; i < 10000; i++) {
            if (const DownloadStatus status = DL_DownloadLoop(); status != DownloadStatus::RUNNING)
                return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the transfer did not end";
        return DownloadStatus::RUNNING;
    }

    /// Fetches "pak_1.0.tvx" from a site with these pages.
    DownloadStatus Fetch(std::map<std::string, Testing::Page> pages, std::string_view destination = "pkg/a.tmp") {
        site = std::make_unique<Testing::HttpSite>(std::move(pages));
        const std::string base = site->Address() + "/pkg/";
        if (!DL_BeginDownload(base + "pak_1.0.tvx", static_cast<int>(base.size()), destination))
            return DownloadStatus::FAILED;
        return Finish();
    }

    Testing::CvarGuard cvars;
    Testing::TestFileSystem files;
    Testing::LogCapture log;
    std::unique_ptr<Testing::HttpSite> site;
};

} // namespace

TEST_F(HttpDownload, ChecksTheSiteThenFetchesThePakIntoItsFile) {
    Cvar::SetValueForce("cl_currentServerIP", "127.0.0.1:27960");
    // As the client does before each download.
    Cvar::SetValue("cl_downloadCount", "0");
    // libcurl by default hands over at most 16 kB at once, so a pak of this size is written and
    // counted in several pieces.
    const std::string pak(100000, 'p');
    EXPECT_EQ(Fetch({{"/pkg/PAKSERVER", {.body = CHECK_FILE}}, {"/pkg/pak_1.0.tvx", {.body = pak}}}),
              DownloadStatus::DONE);
    EXPECT_EQ(files.Home().Read("pkg/a.tmp"), pak);
    EXPECT_EQ(Cvar::GetValue("cl_downloadCount"), "100000");
    EXPECT_EQ(Cvar::GetValue("cl_downloadName"), site->Address() + "/pkg/pak_1.0.tvx");

    const std::vector<std::string> requests = site->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_THAT(requests[0], HasSubstr("GET /pkg/PAKSERVER "));
    EXPECT_THAT(requests[1], HasSubstr("GET /pkg/pak_1.0.tvx "));
    EXPECT_THAT(requests[1], HasSubstr("User-Agent: Graventhorpe/0.55 libcurl/"));
    EXPECT_THAT(requests[1], HasSubstr("Referer: grv://127.0.0.1:27960\r\n"));
}

TEST_F(HttpDownload, TheBaseMustBeAFolderThatLeavesANameAfterIt) {
    const std::tuple<const char*, int, bool> cases[] = {
        {"http://a/b/xy", 11, true}, {"http://a/b/x", 11, false}, {"http://a/b/xy", 10, false}, {"/x", 1, false},
        {"a/xy", 2, true},
    };
    for (auto [url, base, valid] : cases) {
        // The start alone is tried here. No step follows, so it does not matter whether such a
        // host exists.
        EXPECT_EQ(DL_BeginDownload(url, base, "pkg/a.tmp"), valid) << url << " " << base;
        EXPECT_EQ(log.Count("Bad download base path specification"), valid ? 0 : 1) << url << " " << base;
        log.Clear();
    }
}

TEST_F(HttpDownload, ASiteWithoutTheRightCheckFileIsRefused) {
    // One wrong letter, a text cut short, an empty file, and the right text under status 404: the
    // content and the status must both be right.
    const Testing::Page checks[] = {
        {.body = "ALLOW_UNRESTRICTED_DOWNLOAX and more"},
        {.body = "ALLOW_UNRESTRICTED"},
        {.body = ""},
        {.status = 404, .body = CHECK_FILE},
    };
    for (const Testing::Page& check : checks) {
        EXPECT_EQ(Fetch({{"/pkg/PAKSERVER", check}, {"/pkg/pak_1.0.tvx", {.body = "pak"}}}), DownloadStatus::FAILED)
            << check.body;
        EXPECT_EQ(log.Count("Download server failed PAKSERVER check"), 1) << check.body;
        EXPECT_EQ(site->Requests().size(), 1u) << "the pak is not asked for";
        log.Clear();
    }
}

TEST_F(HttpDownload, APakThatDoesNotComeWholeWithStatus200Fails) {
    // Status 204 counts as a successful transfer for libcurl, so it is turned down by a check of
    // its own, with another notice. The third page promises 1000 bytes and sends 5, which fails
    // although its status is 200.
    const std::tuple<Testing::Page, const char*> cases[] = {
        {{.status = 204, .body = ""}, "Download failed: returned HTTP 204"},
        {{.status = 404, .body = "gone"}, "Download request terminated with error"},
        {{.body = "short", .declaredLength = 1000}, "Download request terminated with error"},
    };
    for (const auto& [page, notice] : cases) {
        EXPECT_EQ(Fetch({{"/pkg/PAKSERVER", {.body = CHECK_FILE}}, {"/pkg/pak_1.0.tvx", page}}), DownloadStatus::FAILED)
            << notice;
        EXPECT_EQ(log.Count(notice), 1) << notice;
        log.Clear();
    }
}

TEST_F(HttpDownload, ADestinationOutsideTheHomePathIsNotOpened) {
    EXPECT_EQ(Fetch({{"/pkg/PAKSERVER", {.body = CHECK_FILE}}}, "../outside.tmp"), DownloadStatus::FAILED);
    EXPECT_EQ(log.Count("DL_BeginDownload unable to open '../outside.tmp' for writing"), 1);
}

TEST_F(HttpDownload, AStepWithoutATransferSaysSo) {
    // DONE, not RUNNING, so a caller that loops until the transfer ends does not hang when there
    // is none.
    EXPECT_EQ(DL_DownloadLoop(), DownloadStatus::DONE);
    EXPECT_EQ(log.Count("DL_DownloadLoop: unexpected call with no active request"), 1);
}
