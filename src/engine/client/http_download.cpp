/*
 * Fetches one pak over HTTP in two stages: first the site's check file, then the pak itself, into
 * a file under the home path. DL_BeginDownload sets up the check, and repeated calls of
 * DL_DownloadLoop advance whichever stage is live and report how it stands. Both stages are a
 * CurlDownload, whose subclasses judge the body as it arrives. A single DownloadState holds
 * everything, and replacing it with an empty one cancels the transfer, frees its handles and
 * closes the file.
 */
#include "engine/client/http_download.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

#include "common/product.h"
#include "engine/client/downloads.h"
#include "engine/core/cvar.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"
#include "engine/filesystem/home_path.h"

namespace {

// Set only once curl_global_init has succeeded, so a failed start is tried again at the next
// download.
bool dl_initialized = false;

/// One HTTP transfer, driven through the multi interface so that it never blocks the frame.
class CurlDownload {
public:
    enum Status { RUNNING, DONE, FAILED };

    explicit CurlDownload(const std::string& url);
    // libcurl keeps the address of this object for its write callback, and the destructor frees
    // the handles, so a copy would break both.
    CurlDownload(const CurlDownload&) = delete;
    CurlDownload& operator=(const CurlDownload&) = delete;
    virtual ~CurlDownload();

    Status GetStatus() const { return status_; }
    void Advance();

protected:
    /// What a chunk of the body makes of the transfer: RUNNING goes on.
    virtual Status WriteCallback(const char* data, size_t length) = 0;
    /// Whether an answer that came whole, with this response code, is a success.
    virtual bool Completed(long responseCode) const = 0;

private:
    static size_t LibcurlWriteCallback(char* data, size_t size, size_t count, void* self);
    bool Configure(const std::string& url);
    void Finish();

    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    // FAILED until the constructor has got through every step, so its early returns need no other
    // sign of failure.
    Status status_ = FAILED;
};

// Nothing is transferred yet: the first curl_multi_perform comes with Advance, when the derived
// object exists and its virtual WriteCallback can be called.
CurlDownload::CurlDownload(const std::string& url) {
    multi_ = curl_multi_init();
    if (!multi_) {
        downloadLogger.Warn("curl_multi_init returned null");
        return;
    }
    easy_ = curl_easy_init();
    if (!easy_) {
        downloadLogger.Warn("curl_easy_init returned null");
        return;
    }
    if (!Configure(url))
        return;
    if (const CURLMcode err = curl_multi_add_handle(multi_, easy_); err != CURLM_OK) {
        downloadLogger.Warn("curl_multi_add_handle error: %s", curl_multi_strerror(err));
        curl_easy_cleanup(easy_);
        // Cleared so that the destructor does not free the handle a second time.
        easy_ = nullptr;
        return;
    }
    status_ = RUNNING;
}

/// Sets the options in order; the first that fails says so.
bool CurlDownload::Configure(const std::string& url) {
    // These strings may die with the function, because libcurl copies the string options it is
    // given.
    const std::string userAgent = Str::Format("%s %s", "Graventhorpe/0.55", curl_version());
    const std::string referer = std::string(URI_SCHEME) + Cvar::GetValue("cl_currentServerIP");
    // curl_easy_setopt is variadic and reads its numeric options as long, hence this type and the
    // 1L below.
    const long timeout = cl_downloadTimeout.Get();
    const auto set = [this](CURLoption option, auto value, const char* failure) {
        if (curl_easy_setopt(easy_, option, value) == CURLE_OK)
            return true;
        downloadLogger.Warn("%s", failure);
        return false;
    };
    return set(CURLOPT_USERAGENT, userAgent.c_str(), "Setting CURLOPT_USERAGENT failed") &&
           set(CURLOPT_REFERER, referer.c_str(), "Setting CURLOPT_REFERER failed") &&
           set(CURLOPT_URL, url.c_str(), "Setting CURLOPT_URL failed") &&
           set(CURLOPT_PROTOCOLS_STR, "http", "Setting CURLOPT_PROTOCOLS failed") &&
           set(CURLOPT_WRITEFUNCTION, &LibcurlWriteCallback, "Setting CURLOPT_WRITEFUNCTION failed") &&
           set(CURLOPT_WRITEDATA, this, "Setting CURLOPT_WRITEDATA failed") &&
           set(CURLOPT_FAILONERROR, 1L, "Setting CURLOPT_FAILONERROR failed") &&
           // Less than a byte a second for that long, the wait for the connection and the answer included.
           set(CURLOPT_CONNECTTIMEOUT, timeout, "Setting CURLOPT_CONNECTTIMEOUT failed") &&
           set(CURLOPT_LOW_SPEED_LIMIT, 1L, "Setting CURLOPT_LOW_SPEED_LIMIT failed") &&
           set(CURLOPT_LOW_SPEED_TIME, timeout, "Setting CURLOPT_LOW_SPEED_TIME failed");
}

// The easy handle leaves the multi handle before either is freed, the order that libcurl asks for.
// Either may be null after a constructor that stopped early.
CurlDownload::~CurlDownload() {
    if (easy_) {
        if (const CURLMcode err = curl_multi_remove_handle(multi_, easy_); err != CURLM_OK)
            downloadLogger.Warn("curl_multi_remove_handle error: %s", curl_multi_strerror(err));
        curl_easy_cleanup(easy_);
    }
    if (multi_) {
        if (const CURLMcode err = curl_multi_cleanup(multi_); err != CURLM_OK)
            downloadLogger.Warn("curl_multi_cleanup error: %s", curl_multi_strerror(err));
    }
}

// libcurl always passes a size of 1, so count is the length in bytes. Returning less than count
// makes it abort the transfer, which is how both DONE and FAILED stop it early.
size_t CurlDownload::LibcurlWriteCallback(char* data, size_t, size_t count, void* self) {
    auto& download = *static_cast<CurlDownload*>(self);
    download.status_ = download.WriteCallback(data, count);
    return download.status_ == RUNNING ? count : 0;
}

void CurlDownload::Advance() {
    if (status_ != RUNNING)
        return;
    int active = 0;
    if (const CURLMcode err = curl_multi_perform(multi_, &active); err != CURLM_OK) {
        downloadLogger.Warn("curl_multi_perform error: %s", curl_multi_strerror(err));
        status_ = FAILED;
        return;
    }
    // The write callback may have settled the status during the call above. Finish would then find
    // the write error of the aborted transfer and turn a DONE into FAILED.
    if (status_ == RUNNING && active == 0)
        Finish();
}

void CurlDownload::Finish() {
    int left = 0;
    const CURLMsg* message;
    // Reads on until the completion message of our own handle, or until the queue is empty.
    do {
        message = curl_multi_info_read(multi_, &left);
    } while (message && !(message->msg == CURLMSG_DONE && message->easy_handle == easy_));
    if (!message) {
        downloadLogger.Warn("Unexpected lack of msg");
        status_ = FAILED;
        return;
    }
    if (message->data.result != CURLE_OK) {
        downloadLogger.Notice("Download request terminated with error: %s", curl_easy_strerror(message->data.result));
        status_ = FAILED;
        return;
    }
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    // CURLOPT_FAILONERROR has already turned codes from 400 up into errors. This catches the rest,
    // such as a 302, since redirects are not followed.
    if (code != 200)
        downloadLogger.Notice("Download failed: returned HTTP %d", static_cast<int>(code));
    status_ = code == 200 && Completed(code) ? DONE : FAILED;
}

/// The site's check file, which must begin with the agreed text; the transfer stops once that has come.
class PakserverCheck : public CurlDownload {
public:
    explicit PakserverCheck(const std::string& url) : CurlDownload(url) {}

private:
    Status WriteCallback(const char* data, size_t length) override {
        // The text may come in pieces. With 10 characters expected, a chunk of 4 must match the
        // first 4 and leaves 6; a following chunk of 20 is compared over those 6 only, and the
        // result is DONE.
        const size_t compared = std::min(length, expected_.size());
        if (expected_.compare(0, compared, data, compared) != 0)
            return FAILED;
        expected_.remove_prefix(compared);
        return expected_.empty() ? DONE : RUNNING;
    }
    // Reached when the body ended before the callback stopped it: a file shorter than the text
    // fails here, an empty one included.
    bool Completed(long) const override { return expected_.empty(); }

    std::string_view expected_ = PAKSERVER_FILE_CONTENT_PREFIX;
};

/// The pak itself, written to a file as it comes, and no more of it than the server said.
class FileDownload : public CurlDownload {
public:
    FileDownload(const std::string& url, FS::File file, int64_t maxBytes)
        : CurlDownload(url), file_(std::move(file)), left_(maxBytes ? maxBytes : INT64_MAX) {}
    ~FileDownload() override {
        std::error_code ignored;
        file_.Close(ignored);
    }

private:
    Status WriteCallback(const char* data, size_t length) override {
        // Tested before writing, so the file never exceeds the limit: of 1000 bytes, a chunk of
        // 600 leaves 400, and a next one of 500 fails with nothing of it written.
        if (static_cast<uint64_t>(left_) < length) {
            downloadLogger.Notice("The download is larger than the server said");
            return FAILED;
        }
        left_ -= static_cast<int64_t>(length);
        std::error_code err;
        file_.Write(data, length, err);
        if (err) {
            downloadLogger.Notice("Error writing to download file: %s", err.message());
            return FAILED;
        }
        cl_downloadCount.Set(cl_downloadCount.Get() + static_cast<int>(length));
        return RUNNING;
    }
    bool Completed(long) const override { return true; }

    FS::File file_;
    int64_t left_;
};

/// The transfer of the moment.
struct DownloadState {
    // Set during the first stage only; file takes its place in the second. With neither set, no
    // download is active.
    std::unique_ptr<PakserverCheck> check;
    std::unique_ptr<FileDownload> file;
    std::string url;
    std::string destination;
    int64_t maxBytes = 0;
};

DownloadState download;

/// The base must be a folder of the address, and leave at least two characters of it for the pak's name.
bool ValidBase(std::string_view url, int basePathLength) {
    return basePathLength >= 2 && static_cast<size_t>(basePathLength) + 2 <= url.size() &&
           url[basePathLength - 1] == '/';
}

} // namespace

bool DL_BeginDownload(std::string_view url, int basePathLength, std::string_view destination, int64_t maxBytes) {
    // Drops any earlier transfer before anything can fail, so a return of false leaves no download
    // active.
    download = DownloadState();
    if (!dl_initialized) {
        if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
            Log::Warn("Error initializing libcurl");
            return false;
        }
        dl_initialized = true;
        downloadLogger.Debug("Client download subsystem initialized");
    }
    if (!ValidBase(url, basePathLength)) {
        downloadLogger.Notice("Bad download base path specification");
        return false;
    }
    const std::string base(url.substr(0, basePathLength));
    downloadLogger.Debug("Checking for PAKSERVER file in %s", base);
    // A transfer that could not be set up is not reported here; the first DL_DownloadLoop finds it
    // FAILED.
    download.check = std::make_unique<PakserverCheck>(base + std::string(PAKSERVER_FILE_NAME));
    download.url = url;
    download.destination = destination;
    download.maxBytes = maxBytes;
    Cvar::SetValue("cl_downloadName", download.url);
    return true;
}

DownloadStatus DL_DownloadLoop() {
    if (download.check) {
        download.check->Advance();
        switch (download.check->GetStatus()) {
        case CurlDownload::RUNNING: return DownloadStatus::RUNNING;
        case CurlDownload::FAILED:
            download = DownloadState();
            downloadLogger.Notice("Download server failed PAKSERVER check");
            return DownloadStatus::FAILED;
        case CurlDownload::DONE: break;
        }
        download.check.reset();
        std::error_code err;
        // Opened only after the check has passed, so a site that fails it leaves an existing file
        // at the destination untouched.
        FS::File file = FS::HomePath::OpenMode(download.destination, FS::MODE_WRITE, err);
        if (err) {
            downloadLogger.Notice("DL_BeginDownload unable to open '%s' for writing: %s", download.destination,
                                  err.message());
            // Comes after the message, which still needs the destination.
            download = DownloadState();
            return DownloadStatus::FAILED;
        }
        downloadLogger.Debug("Starting HTTP download of %s", download.url);
        download.file = std::make_unique<FileDownload>(download.url, std::move(file), download.maxBytes);
        return DownloadStatus::RUNNING;
    }
    if (!download.file) {
        downloadLogger.Warn("DL_DownloadLoop: unexpected call with no active request");
        return DownloadStatus::DONE;
    }
    download.file->Advance();
    // Copied out because the reset below destroys the transfer. That reset also closes the file
    // before the caller hears of the end.
    const CurlDownload::Status status = download.file->GetStatus();
    if (status == CurlDownload::RUNNING)
        return DownloadStatus::RUNNING;
    download = DownloadState();
    return status == CurlDownload::DONE ? DownloadStatus::DONE : DownloadStatus::FAILED;
}

void DL_Shutdown() {
    if (!dl_initialized)
        return;
    // The handles must be gone before libcurl's global cleanup. A later DL_BeginDownload
    // initializes it anew.
    download = DownloadState();
    curl_global_cleanup();
    dl_initialized = false;
}
