#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/unique_fd.h"

namespace Testing {

/// A master server on 127.0.0.1 and [::1], on the same port. It asks each server that sends a live heartbeat for its
/// info, forgets those that send a dead one, links the two families of a server by the info's "challenge2", and
/// answers "getserversExt" with its list and its links. Runs on a thread of its own until destroyed.
class TestMaster {
public:
    TestMaster();
    ~TestMaster();

    uint16_t Port() const { return port_; }

    /// Waits until a line that contains `text` has been noted, after what the previous wait found. Lines are
    /// "heartbeat <game> from <address>", "listed <address>", "paired <IPv4> <IPv6>" and "query <text>".
    void WaitFor(std::string_view text);
    /// Every line so far.
    std::string Notes() const;

private:
    struct Peer;
    void Serve();
    void Handle(const Peer& from, std::string_view packet);
    void Answer(const Peer& to);
    void Note(std::string line);
    std::string NotesLocked() const;

    UniqueFd ip4_, ip6_, stop_;
    uint16_t port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable noted_;
    std::vector<std::string> notes_;
    size_t seen_ = 0;

    /// Servers that answered, by their address text, with the record bytes of each.
    std::map<std::string, std::string> servers_;
    /// The challenge sent to each address, and the IPv4 address of each challenge that was answered over IPv4.
    std::map<std::string, std::string> challenges_;
    std::map<std::string, std::string> answeredOver4_;
    std::vector<std::string> links_;
};

} // namespace Testing
