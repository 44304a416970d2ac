#pragma once

#include <string>
#include <string_view>

#include "common/command_args.h"
#include "engine/network/address.h"

// A remote console request, as its sender builds it and its receiver decodes it. Pure; any thread.
namespace Rcon {

/// The security levels: in clear, encrypted, encrypted and bound to a challenge of the server.
enum Secure : int { UNENCRYPTED, ENCRYPTED_PLAIN, ENCRYPTED_CHALLENGE, INVALID };

struct Message {
    int secure = UNENCRYPTED;
    /// Given by the server; level 2 only.
    std::string challenge;
    std::string command;
    std::string password;
    /// The server when sending, the sender when received.
    netadr_t remote;
    /// Why a received packet could not be decoded; empty otherwise.
    std::string error;

    /// Whether it can be sent or run; otherwise `reason`, if given, says why.
    bool Valid(std::string* reason = nullptr) const;
};

/// The packet text, after the out-of-band header, of a valid message: "rcon" with the password in clear, or "srcon"
/// with the method and the Base64 of the encrypted command. Each argument is quoted where the receiver would split it.
std::string PacketText(const Message& message);

/// Decodes a received "rcon" or "srcon" request that `serverPassword` protects. Never throws: a request that cannot be
/// decoded gives a message whose Valid says why.
Message Decode(const Cmd::Args& request, std::string_view serverPassword, const netadr_t& from);

} // namespace Rcon
