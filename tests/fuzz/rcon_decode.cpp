// Remote console requests as a server receives them: the request line, under the server's password. A message that
// decodes as valid has the server's own password, and a command without a newline when it came with a challenge.

#include "engine/network/protocol.h"
#include "engine/network/rcon_message.h"
#include "fuzz/harness/fuzz.h"
#include "support/core/log_capture.h"

namespace {

const bool quiet = (Testing::DiscardLog(), true);

constexpr std::string_view PASSWORD = "secret";

} // namespace

void Fuzz::Run(ByteSpan input) {
    const std::string_view line = AsText(input).substr(0, MAX_STRING_CHARS);
    const Cmd::Args request(line);
    if (request.Argc() == 0 || (request.Argv(0) != "rcon" && request.Argv(0) != "srcon"))
        return;
    const Rcon::Message message = Rcon::Decode(request, PASSWORD, {.type = NETADR_IP});
    std::string reason;
    if (!message.Valid(&reason)) {
        Fuzz::Check(!reason.empty());
        return;
    }
    if (request.Argv(0) == "srcon")
        Fuzz::Check(message.password == PASSWORD);
    if (message.secure == Rcon::ENCRYPTED_CHALLENGE)
        Fuzz::Check(message.command.find('\n') == std::string::npos && !message.challenge.empty());
}

std::vector<Bytes> Fuzz::Seeds() {
    std::vector<Bytes> seeds;
    const Rcon::Message messages[] = {
        {.command = "status", .password = "secret"},
        {.secure = Rcon::ENCRYPTED_PLAIN, .command = "echo a b", .password = "secret"},
        {.secure = Rcon::ENCRYPTED_CHALLENGE, .challenge = "0123abcd", .command = "map yard", .password = "secret"},
        {.secure = Rcon::ENCRYPTED_PLAIN, .command = "0123456789abcdef", .password = "other"},
    };
    for (const Rcon::Message& message : messages)
        seeds.push_back(ToBytes(AsBytes(Rcon::PacketText(message))));
    return seeds;
}
