#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <optional>

#include "common/unique_fd.h"

namespace Testing {

/// What the site answers for one path.
struct Page {
    int status = 200;
    std::string body;
    /// The length announced; a larger one than the body's makes the answer end early.
    std::optional<size_t> declaredLength;
    /// After the body the connection stays open until the site goes, so that a longer answer stalls.
    bool hold = false;
};

/// A web site on a free port of the loopback address, which answers each request with the page of its path (or a
/// 404) and closes the connection.
class HttpSite {
public:
    explicit HttpSite(std::map<std::string, Page> pages);
    HttpSite(const HttpSite&) = delete;
    HttpSite& operator=(const HttpSite&) = delete;
    ~HttpSite();

    /// "http://127.0.0.1:<port>"
    std::string Address() const;

    /// The head of each request so far, in order.
    std::vector<std::string> Requests() const;

private:
    void Serve();
    void Answer(int connection);

    std::map<std::string, Page> pages_;
    UniqueFd listener_;
    UniqueFd stop_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread server_;
};

} // namespace Testing
