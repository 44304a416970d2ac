/*
 * Sends remote console commands and takes in the replies that concern them. The rcon command
 * builds a message from the cvars and sends it at once, unless the security level is
 * ENCRYPTED_CHALLENGE. In that case the message waits in the queue while "getchallenge" goes out,
 * and CL_RconChallengeResponse completes and sends it. Separately, rconDiscover asks a server for
 * its settings, and CL_RconInfoResponse stores the level that comes back.
 */
#include "engine/client/rcon.h"

#include <list>
#include <mutex>

#include "common/info_string.h"
#include "common/text.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/core/command.h"
#include "engine/core/cvar.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"
#include "engine/network/packet.h"
#include "engine/network/protocol.h"

namespace {

Cvar::Cvar<std::string> rcon_client_destination("rcon.client.destination",
                                                "Destination address for rcon commands, if empty the current server.",
                                                Cvar::NONE, "");
Cvar::Cvar<std::string> rcon_client_password("rcon.client.password", "Password used to protect the remote console",
                                             Cvar::SECRET, "");
Cvar::Range<Cvar::Cvar<int>> rcon_client_secure("rcon.client.secure",
                                                "How secure the Rcon protocol should be: 0: Allow unencrypted rcon, "
                                                "1: Require encryption, 2: Require encryption and challenge check",
                                                Cvar::NONE, 0, 0, 2);

/// Messages that wait for a challenge from their server, oldest first.
struct {
    // Guards messages; hold it for every access to the list.
    std::mutex mutex;
    std::list<Rcon::Message> messages;
} queue;

bool Connected() {
    return cls.state >= ConnectionState::CONNECTED;
}

/// Same host, and for IPv4 and IPv6 the same port.
bool SameServer(const netadr_t& a, const netadr_t& b) {
    if (!NET_CompareBaseAdrMask(a, b))
        return false;
    return (a.type != NETADR_IP && a.type != NETADR_IP6) || a.port == b.port;
}

void Rcon(const Cmd::Args& args) {
    if (rcon_client_password.Get().empty())
        return Log::Notice("You must set '%s' before issuing an rcon command.", "rcon.client.password");
    if (!Connected() && rcon_client_destination.Get().empty())
        return Log::Notice("Connect to a server or set the '%s' cvar to issue rcon commands",
                           "rcon.client.destination");
    // The cvars are read now, so a message that waits in the queue keeps the password, level and
    // address it was issued with. Arguments start at 1 to leave out the word "rcon" itself.
    Rcon::Message message{.secure = rcon_client_secure.Get(),
                          .command = args.EscapedArgs(1),
                          .password = rcon_client_password.Get(),
                          .remote = CL_RconDestinationAddress()};
    if (message.secure != Rcon::ENCRYPTED_CHALLENGE)
        return CL_RconSend(message);
    {
        // Queued before the challenge is requested, so that the reply finds it. The message is
        // copied, not moved, because its address is still needed below, after the lock is
        // released.
        std::lock_guard lock(queue.mutex);
        queue.messages.push_back(message);
    }
    Net::OutOfBandPrint(NETSRC_CLIENT, message.remote, "getchallenge");
}

void RconDiscover() {
    if (!Connected() && rcon_client_destination.Get().empty())
        return Log::Notice("Connect to a server or set the '%s' cvar to discover rcon settings",
                           "rcon.client.destination");
    Net::OutOfBandPrint(NETSRC_CLIENT, CL_RconDestinationAddress(), "rconinfo");
}

const Cmd::FunctionCmd rconCmd("rcon", Cmd::FLAG_SYSTEM, "Sends a remote console command", Rcon);
const Cmd::FunctionCmd rconDiscoverCmd("rconDiscover", Cmd::FLAG_SYSTEM,
                                       "Sends a request to the server to populate rcon.client cvars",
                                       [](const Cmd::Args&) { RconDiscover(); });

} // namespace

// While connected, the channel's address wins and rcon.client.destination is ignored.
netadr_t CL_RconDestinationAddress() {
    if (Connected())
        return clc.netchan.remoteAddress;
    netadr_t address;
    NET_StringToAdr(rcon_client_destination.Get(), address);
    // A destination given without a port gets the default server port.
    if (address.port == 0)
        address.port = PORT_SERVER;
    return address;
}

// An invalid message is reported with its reason and dropped; nothing is sent.
void CL_RconSend(const Rcon::Message& message) {
    std::string reason;
    if (!message.Valid(&reason))
        return Log::Notice("Invalid rcon message: %s", reason);
    Net::OutOfBandPrint(NETSRC_CLIENT, message.remote, Rcon::PacketText(message));
}

// Each response releases one message, the oldest for that server. Two commands issued in a row
// send two requests, and so need two responses.
void CL_RconChallengeResponse(const netadr_t& from, std::string_view challenge) {
    std::unique_lock lock(queue.mutex);
    const auto waiting = std::find_if(queue.messages.begin(), queue.messages.end(),
                                      [&](const Rcon::Message& message) { return SameServer(message.remote, from); });
    if (waiting == queue.messages.end()) {
        // Nothing in the queue is needed any more, so the lock is not held while logging.
        lock.unlock();
        return Log::Notice("Unwanted challenge response received.  Ignored.");
    }
    // Taken out before erase destroys the list's element; a challenge is thus used for one message
    // only.
    Rcon::Message message = std::move(*waiting);
    queue.messages.erase(waiting);
    message.challenge = challenge;
    CL_RconSend(message);
}

void CL_RconInfoResponse(const netadr_t& from, std::string_view info) {
    const netadr_t rconDestination = CL_RconDestinationAddress();
    // The reply changes a cvar, so it counts only when it comes from the server that rcon commands
    // would go to.
    if (rconDestination.type == NETADR_BAD || !SameServer(from, rconDestination))
        return;
    const InfoMap values = InfoStringToMap(info);
    if (auto level = values.find("secure"); level != values.end()) {
        // Only text that parses as a number reaches the cvar; a missing or malformed "secure"
        // leaves the player's setting as it was.
        if (std::optional<int> value = Str::ParseInt(level->second))
            Cvar::SetValue("rcon.client.secure", std::to_string(*value));
    }
}
