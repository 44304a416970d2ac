/*
 * Checks when the server sends heartbeats, and to whom, with real UDP sockets on the loopback
 * address standing for master servers. Server time is svs.time, which the tests move by hand,
 * while looking up a master's name takes real time. Each test therefore first repeats frames until
 * one heartbeat arrives, and then checks single frames.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include "common/unique_fd.h"
#include "engine/core/clock.h"
#include "engine/core/cvar_registry.h"
#include "engine/network/config.h"
#include "engine/network/packet.h"
#include "engine/server/cvars.h"
#include "engine/server/masters.h"
#include "engine/server/state.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"

namespace {

/// A socket on 127.0.0.1 that takes heartbeats.
class Master {
public:
    Master() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        // Port 0 lets the system pick a free one, which getsockname reads back after the bind.
        sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
        socklen_t size = sizeof(address);
        bind(fd_.Get(), reinterpret_cast<sockaddr*>(&address), size);
        getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }

    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    netadr_t Netadr() const { return {.type = NETADR_IP, .ip = {127, 0, 0, 1}, .port = port_}; }

    /// The next packet's text, or "" if none comes in a second.
    std::string Next() const {
        pollfd ready{fd_.Get(), POLLIN, 0};
        if (poll(&ready, 1, 1000) != 1)
            return "";
        std::string packet(2048, '\0');
        // A failed recv returns -1, which is raised to 0 because resize would take it for a huge
        // size.
        packet.resize(std::max<ssize_t>(recv(fd_.Get(), packet.data(), packet.size(), 0), 0));
        return packet.substr(Net::OOBHeader.size());
    }

private:
    UniqueFd fd_;
    uint16_t port_ = 0;
};

struct Heartbeats : testing::Test {
    static void SetUpTestSuite() { SV_Setup(); }

    Testing::CvarGuard cvars;

    Heartbeats() {
        Cvar::SetValue("net_enabled", "1");
        Cvar::SetValue("net_ip", "127.0.0.1");
        NET_Config(true);
        Cvar::SetValueForce("server.private", "0");
        Cvar::SetValue("sv_master1", master.Address());
        // The other four are emptied so that only this test's socket is written to.
        for (std::string_view name : {"sv_master2", "sv_master3", "sv_master4", "sv_master5"})
            Cvar::SetValue(name, "");
        svs.time = 1000;
    }
    ~Heartbeats() override {
        SV_ResolveMasterServers(0);
        NET_Config(false);
    }

    /// Runs server frames until a heartbeat is due and the master's name has resolved.
    std::string FirstHeartbeat() {
        // svs.time stands still here, so each pass tries the same due heartbeat again. Next waits
        // up to a second per pass, and the loop gives up after 60 seconds of real time.
        for (int deadline = Sys::Milliseconds() + 60'000; Sys::Milliseconds() < deadline;) {
            SV_MasterHeartbeat(HEARTBEAT_GAME);
            if (std::string text = master.Next(); !text.empty())
                return text;
        }
        return "";
    }

    /// Runs a frame, and says what it sent: a marker follows whatever the frame sent.
    std::string Frame(std::string_view gameName = HEARTBEAT_GAME) {
        SV_MasterHeartbeat(gameName);
        // The marker goes to the same socket after the heartbeat, so a silent frame is recognised
        // at once instead of by waiting. If a heartbeat came first, the marker is read too, or the
        // next frame would find it.
        Net::OutOfBandPrint(NETSRC_SERVER, master.Netadr(), "marker");
        std::string text = master.Next();
        if (text != "marker")
            master.Next();
        return text;
    }

    Master master;
};

} // namespace

TEST_F(Heartbeats, GoEveryFiveMinutesAndAtOnceWhenAsked) {
    Cvar::SetValue("logs.level.server.net", "notice");
    Testing::LogCapture log;
    EXPECT_EQ(FirstHeartbeat(), "heartbeat Graventhorpe\n");
    EXPECT_TRUE(log.Contains("Sending heartbeat (IPv4) to " + master.Address()));
    // One millisecond short of the 300000 that make five minutes; the next step completes them.
    svs.time += 299'999;
    EXPECT_EQ(Frame(), "marker");
    svs.time += 1;
    EXPECT_EQ(Frame(), "heartbeat Graventhorpe\n");
    svs.time += 10;
    EXPECT_EQ(Frame(), "marker");

    // Only 10 ms have passed since the last heartbeat, so the next one goes because of the reset.
    SV_ResetHeartbeats();
    EXPECT_EQ(Frame(HEARTBEAT_DEAD), "heartbeat Graventhorpe-dead\n");
}

TEST_F(Heartbeats, StopWhileTheServerIsPrivate) {
    EXPECT_EQ(FirstHeartbeat(), "heartbeat Graventhorpe\n");
    for (std::string_view level : {"1", "3"}) {
        Cvar::SetValueForce("server.private", level);
        // The reset makes a heartbeat due, so the silence comes from the private level and not
        // from the interval.
        SV_ResetHeartbeats();
        EXPECT_EQ(Frame(), "marker") << level;
    }
    // Public again: the look-up starts afresh, and the heartbeat goes once it has resolved.
    Cvar::SetValueForce("server.private", "0");
    EXPECT_EQ(FirstHeartbeat(), "heartbeat Graventhorpe\n");
}

TEST_F(Heartbeats, FollowAMasterThatMoves) {
    EXPECT_EQ(FirstHeartbeat(), "heartbeat Graventhorpe\n");
    Master moved;
    Cvar::SetValue("sv_master1", "");
    Cvar::SetValue("sv_master3", moved.Address());
    bool arrived = false;
    // The new address has to be looked up first, hence the repeated frames. svs.time does not
    // move, so the change of address alone brings the heartbeat.
    for (int deadline = Sys::Milliseconds() + 60'000; !arrived && Sys::Milliseconds() < deadline;) {
        SV_MasterHeartbeat(HEARTBEAT_GAME);
        arrived = moved.Next() == "heartbeat Graventhorpe\n";
    }
    EXPECT_TRUE(arrived);
    // The old master still listens, but gets only the marker.
    EXPECT_EQ(Frame(), "marker");
}
