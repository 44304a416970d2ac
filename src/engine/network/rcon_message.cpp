#include "engine/network/rcon_message.h"

#include <algorithm>

#include "common/format.h"
#include "common/utf8.h"
#include "engine/network/crypto.h"

namespace Rcon {

namespace {

constexpr size_t BLOCK = 16;

Bytes Pad(std::string_view text) {
    Bytes padded(AsBytes(text).begin(), AsBytes(text).end());
    const size_t count = BLOCK - text.size() % BLOCK;
    padded.insert(padded.end(), count, std::byte(count));
    return padded;
}

/// Without the padding of n bytes of value n. A last byte of 0 means none. Nothing if the padding is not well formed,
/// which is what a key other than the sender's gives nearly always.
std::optional<std::string> Unpad(ByteSpan plain) {
    if (plain.empty() || plain.back() == std::byte{0})
        return std::string(AsText(plain));
    const size_t count = std::to_integer<size_t>(plain.back());
    if (count > BLOCK || count > plain.size())
        return std::nullopt;
    for (std::byte b : plain.last(count)) {
        if (b != plain.back())
            return std::nullopt;
    }
    return std::string(AsText(plain.first(plain.size() - count)));
}

/// Whether decrypted bytes are a command line that someone wrote: UTF-8, with no control byte but tab, newline and
/// carriage return. The padding check lets about one key in 256 other than the sender's through, and what that gives is
/// noise, which must not run.
bool IsText(std::string_view plain) {
    if (!Str::IsValidUTF8(plain))
        return false;
    for (size_t width = 0; !plain.empty(); plain.remove_prefix(width)) {
        width = Str::UTF8Width(plain.front());
        const std::string_view character = plain.substr(0, width);
        if (Str::IsControl(character) && character != "\t" && character != "\n" && character != "\r")
            return false;
    }
    return true;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// "challenge command": the first word, then after the white space the rest of the line.
void SplitChallenge(std::string_view plain, Message& message) {
    size_t start = 0;
    while (start < plain.size() && IsSpace(plain[start]))
        start++;
    size_t end = start;
    while (end < plain.size() && !IsSpace(plain[end]))
        end++;
    message.challenge = plain.substr(start, end - start);
    while (end < plain.size() && IsSpace(plain[end]))
        end++;
    const std::string_view rest = plain.substr(end);
    message.command = rest.substr(0, rest.find('\n'));
}

Message Failed(std::string error, const netadr_t& from) {
    return {.secure = INVALID, .remote = from, .error = std::move(error)};
}

} // namespace

bool Message::Valid(std::string* reason) const {
    std::string_view why;
    if (!error.empty())
        why = error;
    else if (secure < UNENCRYPTED || secure >= INVALID)
        why = "Unknown secure protocol";
    else if (password.empty())
        why = "Missing password";
    else if (command.empty())
        why = "Missing command";
    else if (secure == ENCRYPTED_CHALLENGE && challenge.empty())
        why = "Missing challenge";
    if (reason)
        *reason = why;
    return why.empty();
}

std::string PacketText(const Message& message) {
    if (message.secure == UNENCRYPTED)
        return "rcon " + Cmd::Escape(message.password) + " " + message.command;
    const bool challenged = message.secure == ENCRYPTED_CHALLENGE;
    const std::string plain = challenged ? message.challenge + " " + message.command : message.command;
    const Bytes sealed = Crypto::Aes256EncryptBlocks(Crypto::Sha256(message.password), Pad(plain));
    return Str::Format("srcon %s %s", challenged ? "CHALLENGE" : "PLAIN",
                       Cmd::Escape(Crypto::Encoding::Base64Encode(sealed)));
}

Message Decode(const Cmd::Args& request, std::string_view serverPassword, const netadr_t& from) {
    if (request.Argc() < 3)
        return Failed("Invalid command", from);
    if (serverPassword.empty())
        return Failed("rcon.server.password not set", from);
    if (request.Argv(0) == "rcon")
        return {.command = request.EscapedArgs(2), .password = request.Argv(1), .remote = from};

    const std::optional<Bytes> sealed = Crypto::Encoding::Base64Decode(request.Argv(2));
    if (!sealed)
        return Failed("Invalid Base64 string", from);
    if (sealed->size() % BLOCK != 0)
        return Failed("Error during decryption", from);
    const std::optional<std::string> plain =
        Unpad(Crypto::Aes256DecryptBlocks(Crypto::Sha256(serverPassword), *sealed));
    if (!plain || !IsText(*plain))
        return Failed("Error during decryption", from);

    Message message{.password = std::string(serverPassword), .remote = from};
    const std::string& method = request.Argv(1);
    if (method == "CHALLENGE") {
        message.secure = ENCRYPTED_CHALLENGE;
        SplitChallenge(*plain, message);
    } else {
        message.secure = method == "PLAIN" ? ENCRYPTED_PLAIN : INVALID;
        message.command = *plain;
    }
    return message;
}

} // namespace Rcon
