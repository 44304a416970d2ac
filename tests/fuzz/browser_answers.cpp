// What masters and servers answer the browser: the three master answers, "infoResponse" and "statusResponse", from
// the master that was asked, from a server that was pinged and asked for its status, and from a stranger. Each packet
// is a byte for its sender, a 16-bit length and its bytes.

#include "engine/client/browser/master_response.h"
#include "engine/client/browser/server_list.h"
#include "engine/client/browser/server_status.h"
#include "engine/client/cls.h"
#include "engine/client/connection.h"
#include "engine/core/clock.h"
#include "engine/core/cvar_registry.h"
#include "engine/network/packet.h"
#include "fuzz/harness/fuzz.h"
#include "support/core/log_capture.h"
#include "support/private_network.h"

namespace {

// The comma operator runs both calls while the statics of this file are initialised, so they are
// done before the first Run. The value true only gives the variable something to hold.
const bool offline = (Testing::EnterPrivateNetwork(), Testing::DiscardLog(), true);

// The server and the stranger share a port and differ only in the last byte of the address, so a
// comparison of ports alone would take one for the other.
constexpr netadr_t MASTER{.type = NETADR_IP, .ip = {127, 0, 0, 2}, .port = 27950};
constexpr netadr_t SERVER{.type = NETADR_IP, .ip = {127, 0, 0, 3}, .port = 27960};
constexpr netadr_t STRANGER{.type = NETADR_IP, .ip = {127, 0, 0, 4}, .port = 27960};

/// A browser that has asked the master, pings the server and waits for its status.
void SetUpBrowser() {
    // The browser and the status list are globals that outlive a Run, so all that this target uses
    // of them is set again here. Otherwise a find could depend on the inputs tried before it.
    cls.state = ConnectionState::DISCONNECTED;
    serverBrowser = {};
    serverBrowser.askedMasters = {MASTER};
    // Starts below zero, which is why the checks in Run compare this count as a signed number.
    serverBrowser.numGlobalServers = -1;
    serverBrowser.source = ServerSource::GLOBAL;
    // The challenge is the same as in the "infoResponse" seed, so that the seed answers this very
    // ping.
    serverBrowser.pings[0] = {.adr = SERVER, .start = Sys::Milliseconds(), .time = -1, .challenge = "abcdefgh"};
    for (auto& record : cl_serverStatusList)
        record = {};
    cl_serverStatusList[0] = {.address = SERVER, .pending = true, .print = true};
}

// Writes the layout that Run reads back. The length counts the out-of-band header as well as the
// text.
Bytes Packet(uint8_t sender, std::string_view text) {
    ByteWriter packet;
    packet.Write(sender);
    const std::string content = std::string(Net::OOBHeader).append(text);
    // The length has 16 bits, so content must stay below 65536 bytes; a longer one would leave a
    // tail that Run takes for further packets.
    packet.Write(static_cast<uint16_t>(content.size()));
    packet.Append(AsBytes(content));
    return packet.Finish();
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    if (input.size() > 4 * MAX_MSGLEN)
        return;
    SetUpBrowser();
    ByteReader reader(input);
    // A sender byte and a length take three bytes, so a shorter tail is ignored. A length of zero
    // still delivers an empty packet.
    while (reader.Remaining() >= 3) {
        const netadr_t senders[] = {MASTER, SERVER, STRANGER};
        // The remainder lets any byte name a sender: 0 is the master, 1 the server, and 5 gives 2,
        // the stranger.
        const netadr_t& from = senders[reader.Read<uint8_t>() % 3];
        MessageBuffer msg(reader.Take(reader.Read<uint16_t>()));
        CL_PacketEvent(from, msg);
        // The limit is cast to int to keep the comparison signed, so that the starting count of -1
        // passes.
        Fuzz::Check(serverBrowser.numGlobalServers <= static_cast<int>(MAX_GLOBAL_SERVERS));
        Fuzz::Check(serverBrowser.numLocalServers <= static_cast<int>(MAX_OTHER_SERVERS));
        Fuzz::Check(serverBrowser.serverLinks.size() <= MAX_GLOBAL_SERVERS);
        for (const serverStatusRecord_t& record : cl_serverStatusList)
            Fuzz::Check(record.string.size() <= 8191);
        for (int n = 0; n < std::max(serverBrowser.numGlobalServers, 0); n++)
            Fuzz::Check(serverBrowser.globalServers[n].label.size() <= MAX_LABEL);
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    const std::string four = "\\\x7f\x00\x00\x05\x6d\x38";
    // A slash, the sixteen bytes of the address ::1, and the port 0x6d39, high byte first, which
    // is 27961.
    const std::string six = "/" + std::string(15, '\0') + "\x01\x6d\x39";
    const std::string link = four.substr(1) + six.substr(1);
    std::vector<Bytes> seeds;
    // The prefix of the extended answer has zero bytes inside, so it is given with its length: ten
    // characters and the closing zero make 11. It is cut into pieces so that a digit after \0 does
    // not become part of the escape.
    for (const std::string& text :
         {std::string(GETSERVERS_RESPONSE) + four + four + "\\EOT",
          std::string(GETSERVERS_EXT_RESPONSE) +
              std::string("\0"
                          "1\0"
                          "2\0"
                          "label",
                          11) +
              four + six + "\\EOT",
          std::string(GETSERVERS_LINKS_RESPONSE) + '\0' + link + link,
          std::string("infoResponse\n\\protocol\\86\\gamename\\grv\\hostname\\x\\challenge\\abcdefgh"),
          std::string("statusResponse\n\\sv_hostname\\x\\mapname\\yard\n1 20 \"a\"\n3 40 b c\n")}) {
        ByteWriter seed;
        // One seed holds the same text from all three senders in turn, so the server's and the
        // stranger's copies meet a browser that has already handled the master's.
        for (uint8_t sender : {0, 1, 2})
            seed.Append(Packet(sender, text));
        seeds.push_back(seed.Finish());
    }
    return seeds;
}
