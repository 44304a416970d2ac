#include "engine/server/rcon.h"

#include "common/info_string.h"
#include "engine/core/clock.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar.h"
#include "engine/core/cvar_registry.h"
#include "engine/network/crypto.h"
#include "engine/network/packet.h"
#include "engine/network/rcon_message.h"
#include "engine/server/challenges.h"
#include "engine/server/cvars.h"

namespace {

Cvar::Cvar<std::string> password("rcon.server.password", "Password used to protect the remote console", Cvar::SECRET,
                                 "");
Cvar::Range<Cvar::Cvar<int>> secure("rcon.server.secure",
                                    "How secure the Rcon protocol should be: 0: Allow unencrypted rcon, 1: Require "
                                    "encryption, 2: Require encryption and challenge check",
                                    Cvar::NONE, 0, 0, 2);

/// Requests that come sooner than this after the previous one, whoever sent it, are ignored.
constexpr int THROTTLE = 180;
/// A refusal is logged and answered only this long after the previous request.
constexpr int QUIET_REFUSAL = 600;

/// The output that one packet carries: with the header and "print\n" a packet stays below MAX_MSGLEN bytes, which
/// is the most that a receiver takes.
constexpr size_t MAX_OUTPUT = MAX_MSGLEN - 1 - Net::OOBHeader.size() - std::string_view("print\n").size();

int lastRequest = 0;

/// Sends what a command prints back to whoever asked for it, in as few packets as fit.
class RconEnvironment final : public Cmd::DefaultEnvironment {
public:
    explicit RconEnvironment(const netadr_t& remote) : remote_(remote) {}

    void Print(std::string_view text) override {
        if (!output_.empty() && output_.size() + text.size() + 1 > MAX_OUTPUT)
            Flush();
        // A text that no packet holds goes in pieces.
        while (text.size() >= MAX_OUTPUT) {
            output_.append(text.substr(0, MAX_OUTPUT));
            text.remove_prefix(MAX_OUTPUT);
            Flush();
        }
        output_.append(text).append("\n");
    }

    void Flush() {
        if (!output_.empty())
            Net::OutOfBandPrint(NETSRC_SERVER, remote_, "print\n%s", output_);
        output_.clear();
    }

private:
    netadr_t remote_;
    std::string output_;
};

/// The reason to refuse a decoded request, or nothing. A challenge that matches is used up.
std::string Refusal(const Rcon::Message& message) {
    std::string reason;
    if (!message.Valid(&reason))
        return reason;
    if (message.secure < secure.Get())
        return "Weak security";
    if (!Crypto::SecureEquals(message.password, password.Get()))
        return "Bad password";
    if (message.secure == Rcon::ENCRYPTED_CHALLENGE &&
        !ChallengeManager::MatchString(message.remote, message.challenge))
        return "Mismatched challenge";
    return "";
}

void Run(const Rcon::Message& message) {
    // The audit of who ran what: no burst of requests may hide a line of it.
    netLog.WithoutSuppression().Notice("Rcon from %s:\n%s", Net::AddressToString(message.remote), message.command);
    RconEnvironment environment(message.remote);
    Cmd::ExecuteCommand(message.command, true, &environment);
    // What the command queued must run while its output still has somewhere to go.
    Cmd::ExecuteCommandBuffer();
    environment.Flush();
}

} // namespace

void SV_RemoteCommand(const netadr_t& from, const Cmd::Args& request) {
    const int now = Sys::Milliseconds();
    const int sincePrevious = now - std::exchange(lastRequest, now);
    if (sincePrevious < THROTTLE)
        return;

    const Rcon::Message message = Rcon::Decode(request, password.Get(), from);
    const std::string refusal = Refusal(message);
    if (refusal.empty())
        return Run(message);
    if (sincePrevious < QUIET_REFUSAL)
        return;
    netLog.Notice("Bad rcon from %s:\n%s\n%s", Net::AddressToString(from), refusal, request.ConcatArgs(2));
    if (server_private.Get() <= ServerPrivate::ANSWER_STATUS)
        Net::OutOfBandPrint(NETSRC_SERVER, from, "error\n%s", refusal);
}

void SV_RconInfo(const netadr_t& from) {
    if (server_private.Get() > ServerPrivate::ANSWER_STATUS)
        return;
    const InfoMap info = {
        {"secure", std::to_string(secure.Get())},
        {"encryption", "AES256"},
        {"key", "SHA256"},
        {"challenge", secure.Get() > 1 ? "1" : "0"},
        {"timeout", Cvar::GetValue("server.challenge.timeout")},
    };
    Net::OutOfBandPrint(NETSRC_SERVER, from, "rconInfoResponse\n%s\n", InfoMapToString(info));
}
