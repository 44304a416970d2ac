#include <gtest/gtest.h>

#include "common/format.h"
#include "engine/network/crypto.h"
#include "engine/network/rcon_message.h"
#include "support/temp_dir.h"

using namespace Rcon;

namespace {

const netadr_t SENDER{.type = NETADR_IP, .ip = {127, 0, 0, 1}, .port = 27961};

/// What the receiver makes of the packet that the sender built, split as the receiver splits it.
Message RoundTrip(const Message& sent, std::string_view serverPassword) {
    return Decode(Cmd::Args(PacketText(sent)), serverPassword, SENDER);
}

std::string Hex(const Crypto::Sha256Digest& digest) {
    std::string hex;
    for (uint8_t byte : digest)
        hex += Str::Format("%02x", byte);
    return hex;
}

/// What `openssl enc` makes of a text: AES-256 in ECB form with the standard padding, in Base64 on one line.
std::string SealedByOpenssl(std::string_view plain, std::string_view password) {
    Testing::TempDir dir;
    Testing::Shell(Str::Format("printf '%%s' '%s' > %s/plain", plain, dir.Path()));
    std::string base64 = Testing::Shell(Str::Format("openssl enc -aes-256-ecb -nosalt -K %s -in %s/plain | base64 -w0",
                                                    Hex(Crypto::Sha256(password)), dir.Path()));
    return base64;
}

} // namespace

TEST(RconMessage, ValidReportsTheFirstFault) {
    const Message good{.secure = ENCRYPTED_CHALLENGE, .challenge = "c", .command = "status", .password = "pw"};
    const std::pair<Message, std::string_view> cases[] = {
        {{.secure = 3, .command = "x", .password = "p", .error = "Invalid Base64 string"}, "Invalid Base64 string"},
        {{.secure = 3, .command = "x", .password = "p"}, "Unknown secure protocol"},
        {{.secure = -1, .command = "x", .password = "p"}, "Unknown secure protocol"},
        {{.secure = 1, .command = "x"}, "Missing password"},
        {{.secure = 1, .password = "p"}, "Missing command"},
        {{.secure = 2, .command = "x", .password = "p"}, "Missing challenge"},
    };
    for (const auto& [message, expected] : cases) {
        std::string reason;
        EXPECT_FALSE(message.Valid(&reason));
        EXPECT_EQ(reason, expected);
    }
    EXPECT_TRUE(good.Valid());
}

TEST(RconMessage, EachLevelArrivesAsItWasSent) {
    // A blank in a clear password, and Base64 with "//" in it, must not split or start a comment at the receiver.
    const Message clear{.command = "kick \"some body\"", .password = "pass word"};
    EXPECT_EQ(PacketText(clear), "rcon \"pass word\" kick \"some body\"");
    const Message received = RoundTrip(clear, "anything");
    EXPECT_EQ(received.secure, UNENCRYPTED);
    EXPECT_EQ(received.password, "pass word");
    EXPECT_EQ(received.command, "kick \"some body\"");

    // Find a command whose Base64 text holds "//".
    int slashes = 0;
    for (int n = 0; n < 100000 && !slashes; n++) {
        const Message plain{.secure = ENCRYPTED_PLAIN, .command = "echo " + std::to_string(n), .password = "secret"};
        slashes += PacketText(plain).find("//") != std::string::npos;
        const Message decoded = RoundTrip(plain, "secret");
        ASSERT_TRUE(decoded.Valid()) << decoded.error;
        ASSERT_EQ(decoded.command, plain.command);
    }
    EXPECT_TRUE(slashes);

    const Message challenged{.secure = ENCRYPTED_CHALLENGE, .challenge = "0a1b", .command = "status", .password = "pw"};
    const Message decoded = RoundTrip(challenged, "pw");
    EXPECT_EQ(decoded.secure, ENCRYPTED_CHALLENGE);
    EXPECT_EQ(decoded.challenge, "0a1b");
    EXPECT_EQ(decoded.command, "status");
    EXPECT_EQ(decoded.password, "pw");
    EXPECT_TRUE(PacketText(challenged).starts_with("srcon CHALLENGE "));
}

TEST(RconMessage, AWholeBlockGetsAWholeBlockOfPadding) {
    const std::string text = PacketText({.secure = ENCRYPTED_PLAIN, .command = "0123456789abcdef", .password = "p"});
    const std::string base64 = text.substr(std::string_view("srcon PLAIN ").size());
    EXPECT_EQ(base64.size(), 44u);
    const Bytes sealed = *Crypto::Encoding::Base64Decode(base64);
    const Bytes plain = Crypto::Aes256DecryptBlocks(Crypto::Sha256("p"), sealed);
    ASSERT_EQ(plain.size(), 32u);
    EXPECT_EQ(Bytes(plain.begin() + 16, plain.end()), Bytes(16, std::byte{16}));
}

TEST(RconMessage, ReadsWhatOpensslSeals) {
    const std::string plain = SealedByOpenssl("set g_motd hello", "key");
    const Message decoded = Decode(Cmd::Args("srcon PLAIN " + plain), "key", SENDER);
    EXPECT_EQ(decoded.command, "set g_motd hello");
    EXPECT_EQ(decoded.secure, ENCRYPTED_PLAIN);

    const std::string challenged = SealedByOpenssl("  ab12\t\r\nstatus\nnot this", "key");
    const Message withChallenge = Decode(Cmd::Args("srcon CHALLENGE " + challenged), "key", SENDER);
    EXPECT_EQ(withChallenge.challenge, "ab12");
    EXPECT_EQ(withChallenge.command, "status");

    // And openssl opens what the sender seals.
    Testing::TempDir dir;
    const std::string text = PacketText({.secure = ENCRYPTED_PLAIN, .command = "map yard", .password = "key"});
    Testing::Shell(Str::Format("echo '%s' | base64 -d > %s/sealed", text.substr(12), dir.Path()));
    EXPECT_EQ(Testing::Shell(Str::Format("openssl enc -d -aes-256-ecb -nosalt -K %s -in %s/sealed",
                                         Hex(Crypto::Sha256("key")), dir.Path())),
              "map yard");
}

TEST(RconMessage, RefusesWhatCannotBeDecoded) {
    const std::string twentyBytes = Crypto::Encoding::Base64Encode(Bytes(20));
    const std::string wrongKey = SealedByOpenssl("status", "other");
    const std::string unpadded = Crypto::Encoding::Base64Encode(
        Crypto::Aes256EncryptBlocks(Crypto::Sha256("key"), AsBytes("status\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20")));
    const std::pair<std::string, std::string_view> cases[] = {
        {"srcon PLAIN", "Invalid command"},
        {"srcon PLAIN !!!!", "Invalid Base64 string"},
        {"srcon PLAIN " + twentyBytes, "Error during decryption"},
        // Under another key the padding nearly never comes out right; this one does not.
        {"srcon PLAIN " + wrongKey, "Error during decryption"},
        // The last byte, 32, is longer than a block of padding.
        {"srcon PLAIN " + unpadded, "Error during decryption"},
        {"srcon OTHER " + SealedByOpenssl("status", "key"), "Unknown secure protocol"},
    };
    for (const auto& [request, expected] : cases) {
        std::string reason;
        EXPECT_FALSE(Decode(Cmd::Args(request), "key", SENDER).Valid(&reason)) << request;
        EXPECT_EQ(reason, expected) << request;
    }
    std::string reason;
    EXPECT_FALSE(Decode(Cmd::Args("rcon key status"), "", SENDER).Valid(&reason));
    EXPECT_EQ(reason, "rcon.server.password not set");
}

/// The request whose blocks decrypt, under "key", to exactly these bytes: no padding is added.
std::string SealedBlocks(std::string_view plain) {
    return "srcon PLAIN " +
           Crypto::Encoding::Base64Encode(Crypto::Aes256EncryptBlocks(Crypto::Sha256("key"), AsBytes(plain)));
}

TEST(RconMessage, APlainTextEndingInZeroKeepsAllItsBytesAndSoIsNoText) {
    // A last byte of 0 is no padding, so the zeros stay; a command with zeros in it never runs.
    std::string reason;
    EXPECT_FALSE(
        Decode(Cmd::Args(SealedBlocks(std::string("echo hi\0\0\0\0\0\0\0\0\0", 16))), "key", SENDER).Valid(&reason));
    EXPECT_EQ(reason, "Error during decryption");
}

TEST(RconMessage, RunsOnlyADecryptedCommandThatIsText) {
    // Each is one block with one byte of padding, as noise under another key comes out now and then.
    using namespace std::literals;
    const std::pair<std::string_view, bool> cases[] = {
        {"echo caf\xC3\xA9!!\t\r\n\x01"sv, true}, {"\x1B[2Jecho now!!!\x01"sv, false},
        {"echo \x7Fzyxwvutsr\x01"sv, false},      {"echo\x9Dhi\xFEzyxwvut\x01"sv, false},
        {"echo \xC0\xA0overlong\x01"sv, false},   {"echo\x00hidden!!!!\x01"sv, false},
        {"echo \xC2\x9B[2Jabcde\x01"sv, false},
    };
    for (const auto& [plain, runs] : cases) {
        ASSERT_EQ(plain.size(), 16u);
        std::string reason;
        const Message decoded = Decode(Cmd::Args(SealedBlocks(plain)), "key", SENDER);
        EXPECT_EQ(decoded.Valid(&reason), runs) << plain;
        EXPECT_EQ(reason, runs ? "" : "Error during decryption") << plain;
    }
}
