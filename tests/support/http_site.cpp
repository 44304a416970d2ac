/*
 * Serves fixed pages over real sockets from one background thread, one connection after the other.
 * Serve waits for a client or for the stop signal, and Answer reads the request, records it, looks
 * its path up and writes the reply. The test's thread and the server share the recorded requests
 * under a mutex; the pages stay unchanged once the thread runs.
 */
#include "support/http_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace Testing {

namespace {

// Reading byte by byte takes nothing beyond the blank line. A closed connection, an error or 65536
// bytes also end it, and what came so far is returned.
std::string ReadHead(int connection) {
    std::string head;
    char c;
    while (head.size() < 65536 && !head.ends_with("\r\n\r\n") && read(connection, &c, 1) == 1)
        head += c;
    return head;
}

void WriteAll(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
        // One send may take only part of the bytes. MSG_NOSIGNAL turns a client that has hung up
        // into an error here, where SIGPIPE would by default end the whole test program.
        const ssize_t written = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written <= 0)
            return;
        bytes.remove_prefix(written);
    }
}

} // namespace

HttpSite::HttpSite(std::map<std::string, Page> pages)
    : pages_(std::move(pages)),
      listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      stop_(eventfd(0, EFD_CLOEXEC)) {
    // Port 0 lets the system choose a free port, which getsockname then reads back.
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
    socklen_t length = sizeof address;
    if (bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_.Get(), 16) != 0 ||
        getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the test site cannot listen");
    port_ = ntohs(address.sin_port);
    // The thread starts last, when the sockets and pages that it uses are ready.
    server_ = std::thread(&HttpSite::Serve, this);
}

HttpSite::~HttpSite() {
    // Nobody reads the eventfd, so it stays readable: one write ends both a held answer and then
    // the loop in Serve, and join can return.
    const uint64_t one = 1;
    (void)!write(stop_.Get(), &one, sizeof one);
    server_.join();
}

std::string HttpSite::Address() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> HttpSite::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpSite::Serve() {
    pollfd waits[] = {{listener_.Get(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
    while (poll(waits, 2, -1) >= 0 && !(waits[1].revents & POLLIN)) {
        if (!(waits[0].revents & POLLIN))
            continue;
        const UniqueFd connection(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection)
            Answer(connection.Get());
    }
}

void HttpSite::Answer(int connection) {
    const std::string head = ReadHead(connection);
    {
        // The request is recorded before the answer goes out, so a client that has its answer
        // finds its request in Requests.
        std::lock_guard lock(mutex_);
        requests_.push_back(head);
    }
    // "GET /path HTTP/1.1"
    const size_t start = head.find(' ') + 1;
    // For "GET /a HTTP/1.1" the first space is at 3, so start is 4, the next space is at 6, and
    // the path is the 2 characters "/a". Without a space, npos + 1 wraps to 0 and the whole head
    // is looked up.
    const std::string path = head.substr(start, head.find(' ', start) - start);
    const auto found = pages_.find(path);
    const Page page = found != pages_.end() ? found->second : Page{.status = 404, .body = "missing"};
    const size_t declared = page.declaredLength.value_or(page.body.size());
    WriteAll(connection, "HTTP/1.1 " + std::to_string(page.status) + " Answer\r\nContent-Length: " +
                             std::to_string(declared) + "\r\nConnection: close\r\n\r\n" + page.body);
    if (page.hold) {
        pollfd stop{stop_.Get(), POLLIN, 0};
        while (poll(&stop, 1, -1) < 0 && errno == EINTR) {
        }
    }
    // Ends the answer for the client; the descriptor itself is closed by its owner in Serve.
    shutdown(connection, SHUT_WR);
}

} // namespace Testing
