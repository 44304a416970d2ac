/*
 * Runs a small master server on two loopback sockets and lets a test follow what engines ask of
 * it. The thread in Serve passes each marked datagram to Handle: a live heartbeat is answered with
 * a challenge, an info response that repeats the challenge puts the server on the list, and a
 * query gets the links and the list from Answer. Handle notes these steps as lines of text, and
 * WaitFor blocks the test's thread until a wanted line appears. One mutex guards both the notes
 * and the tables.
 */
#include "system/harness/test_master.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cstring>
#include <stdexcept>

#include "common/format.h"
#include "common/info_string.h"
#include "engine/network/packet.h"

namespace Testing {

// The sender of one datagram, with the socket that it came in on, so that a reply leaves from the
// address and port that the sender wrote to.
struct TestMaster::Peer {
    int fd;
    sockaddr_storage address;
    socklen_t size;
    bool ip6;

    std::string Text() const {
        char host[INET6_ADDRSTRLEN];
        if (ip6) {
            const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
            inet_ntop(AF_INET6, &a.sin6_addr, host, sizeof(host));
            return Str::Format("[%s]:%d", host, ntohs(a.sin6_port));
        }
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &a.sin_addr, host, sizeof(host));
        return Str::Format("%s:%d", host, ntohs(a.sin_port));
    }

    /// The address and port as a master lists them: high byte first.
    std::string Bytes() const {
        if (ip6) {
            const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
            return std::string(reinterpret_cast<const char*>(&a.sin6_addr), 16) +
                   std::string(reinterpret_cast<const char*>(&a.sin6_port), 2);
        }
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        return std::string(reinterpret_cast<const char*>(&a.sin_addr), 4) +
               std::string(reinterpret_cast<const char*>(&a.sin_port), 2);
    }

    void Send(std::string_view text) const {
        const std::string packet = std::string(Net::OOBHeader).append(text);
        sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&address), size);
    }
};

namespace {

constexpr int WAIT_MS = 30000;

// Port 0 lets the system choose. A failure gives an empty descriptor, which the constructor tests
// for.
UniqueFd Bound(int family, uint16_t port) {
    UniqueFd fd(socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_storage address{};
    socklen_t size;
    if (family == AF_INET6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(address);
        a = {.sin6_family = AF_INET6, .sin6_port = htons(port), .sin6_addr = in6addr_loopback};
        const int only = 1;
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof(only));
        size = sizeof(a);
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(address);
        a = {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
        size = sizeof(a);
    }
    if (!fd || bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0)
        return {};
    return fd;
}

// If getsockname fails, the zeroed address gives port 0.
uint16_t PortOf(const UniqueFd& fd) {
    sockaddr_in6 address{};
    socklen_t size = sizeof(address);
    getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin6_port);
}

} // namespace

TestMaster::TestMaster() : stop_(eventfd(0, EFD_CLOEXEC)) {
    // The system picks a free IPv6 port, which may be taken for IPv4. Each further try starts over
    // with a new port, up to 20 times.
    for (int tries = 0; tries < 20 && !ip4_; tries++) {
        ip6_ = Bound(AF_INET6, 0);
        port_ = PortOf(ip6_);
        ip4_ = Bound(AF_INET, port_);
    }
    if (!ip4_ || !ip6_)
        throw std::runtime_error("cannot bind a master's sockets");
    // Started in the body, when all members exist, including the mutex and the tables declared
    // after thread_.
    thread_ = std::thread(&TestMaster::Serve, this);
}

TestMaster::~TestMaster() {
    const uint64_t one = 1;
    (void)!write(stop_.Get(), &one, sizeof(one));
    // The thread uses the members, so it must have ended before they are destroyed; destroying a
    // thread not yet joined would also end the program.
    thread_.join();
}

void TestMaster::Serve() {
    pollfd fds[] = {{ip4_.Get(), POLLIN, 0}, {ip6_.Get(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
    // Waits without a time limit. The event that the destructor writes ends the loop, even with
    // datagrams still waiting.
    while (poll(fds, 3, -1) > 0 && !fds[2].revents) {
        for (int n = 0; n < 2; n++) {
            if (!fds[n].revents)
                continue;
            // The size goes in as the room for the address, and recvfrom replaces it with the
            // length that Send needs.
            Peer from{fds[n].fd, {}, sizeof(sockaddr_storage), n == 1};
            std::string packet(65536, '\0');
            const ssize_t size = recvfrom(from.fd, packet.data(), packet.size(), 0,
                                          reinterpret_cast<sockaddr*>(&from.address), &from.size);
            // Drops failed reads and packets with nothing after the marker. The cut to `size`
            // removes the buffer's zero padding.
            if (size > 4 && packet.starts_with(Net::OOBHeader))
                Handle(from, std::string_view(packet).substr(4, size - 4));
        }
    }
}

void TestMaster::Handle(const Peer& from, std::string_view packet) {
    const std::string line(packet.substr(0, packet.find('\n')));
    if (line.starts_with("heartbeat ")) {
        Note(Str::Format("%s from %s", line, from.Text()));
        if (line.ends_with("-dead")) {
            std::lock_guard lock(mutex_);
            servers_.erase(from.Text());
            return;
        }
        std::lock_guard lock(mutex_);
        // The right side is evaluated before the entry is made, so the first address is given
        // "c0".
        const std::string& challenge = challenges_[from.Text()] = "c" + std::to_string(challenges_.size());
        from.Send("getinfo " + challenge);
    } else if (line == "infoResponse" && packet.size() > line.size()) {
        const InfoMap info = InfoStringToMap(packet.substr(line.size() + 1));
        // Kept for later, because Note locks the same mutex and would deadlock inside the block
        // below.
        std::string paired;
        {
            std::lock_guard lock(mutex_);
            const auto asked = challenges_.find(from.Text());
            // Only the challenge last sent to this very address counts; other answers are dropped
            // without a note.
            if (asked == challenges_.end() || info.count("challenge") == 0 || info.at("challenge") != asked->second)
                return;
            servers_[from.Text()] = std::string(from.ip6 ? "/" : "\\") + from.Bytes();
            // A pair forms only if the IPv4 answer came first. Say "c0" was answered over IPv4: an
            // IPv6 answer whose "challenge2" is "c0" then adds a link of 6 + 18 = 24 bytes.
            if (!from.ip6)
                answeredOver4_[asked->second] = from.Bytes();
            else if (info.count("challenge2") && answeredOver4_.count(info.at("challenge2"))) {
                links_.push_back(answeredOver4_.at(info.at("challenge2")) + from.Bytes());
                paired = from.Text();
            }
        }
        // Noted after the table is filled, so a test that has waited for this line can query and
        // find the server.
        Note("listed " + from.Text());
        if (!paired.empty())
            Note("paired " + paired);
    } else if (line.starts_with("getserversExt ")) {
        Note("query " + line);
        Answer(from);
    }
}

void TestMaster::Answer(const Peer& to) {
    std::string links = std::string("getserversExtResponseLinks") + '\0';
    // Comes out as the name, a zero byte, "1", a zero byte, "1", a zero byte and "test".
    std::string list = Str::Format("getserversExtResponse%c1%c1%ctest", '\0', '\0', '\0');
    {
        std::lock_guard lock(mutex_);
        for (const std::string& link : links_)
            links += link;
        for (const auto& [address, record] : servers_)
            list += record;
    }
    // The bare header is 27 bytes long with its zero byte, so the packet goes out only when it
    // holds a link.
    if (links.size() > std::string_view("getserversExtResponseLinks").size() + 1)
        to.Send(links);
    to.Send(list + "\\EOT");
}

void TestMaster::Note(std::string line) {
    std::lock_guard lock(mutex_);
    notes_.push_back(std::move(line));
    noted_.notify_all();
}

void TestMaster::WaitFor(std::string_view text) {
    std::unique_lock lock(mutex_);
    // Lines passed over are used up as well as the one found. After "heartbeat" and "listed" were
    // noted, a wait for "listed" leaves seen_ at 2, and a wait for "heartbeat" then needs a new
    // one.
    const auto found = [&] {
        for (; seen_ < notes_.size(); seen_++) {
            if (notes_[seen_].find(text) != std::string::npos)
                return ++seen_, true;
        }
        return false;
    };
    // The lock is held again when the wait ends, so the error text must come from NotesLocked;
    // Notes would lock a second time.
    if (!noted_.wait_for(lock, std::chrono::milliseconds(WAIT_MS), found))
        throw std::runtime_error("the master never noted " + std::string(text) + "; it noted:\n" + NotesLocked());
}

std::string TestMaster::Notes() const {
    std::lock_guard lock(mutex_);
    return NotesLocked();
}

// The caller must hold mutex_.
std::string TestMaster::NotesLocked() const {
    std::string text;
    for (const std::string& note : notes_)
        text += note + "\n";
    return text;
}

} // namespace Testing
