// The remote console of a running server, used as an administrator would: from another engine, and with requests
// that outside tools seal.

#include <gmock/gmock.h>

#include <thread>

#include "common/format.h"
#include "support/temp_dir.h"
#include "system/harness/engine.h"
#include "system/harness/udp_peer.h"

using namespace Testing;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

constexpr std::string_view PASSWORD = "hunter2";

/// The server ignores a request that comes within 180 ms of the one before, and answers a refusal only after 600.
void LetTheServerListen() {
    std::this_thread::sleep_for(std::chrono::milliseconds(650));
}

/// The Base64 text of the bytes of `plain` as `openssl enc` seals them under the digest of `password`.
/// Quoted as the engine's own client sends it: bare, a "//" or "/*" of the Base64 text would begin a comment.
std::string Sealed(std::string_view plain, std::string_view password) {
    std::string octal;
    for (const char c : plain)
        octal += Str::Format("\\%03o", static_cast<unsigned char>(c));
    return '"' +
           Shell(Str::Format("printf '%s' | openssl enc -aes-256-ecb -nosalt -K \"$(printf '%%s' '%s' | "
                             "sha256sum | cut -c1-64)\" | base64 -w0",
                             octal, password)) +
           '"';
}

int Occurrences(std::string_view text, std::string_view part) {
    int count = 0;
    for (size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1))
        count++;
    return count;
}

struct RconServer {
    RconServer()
        : engine({.settings = {{"server.private", "0"}, {"rcon.server.password", std::string(PASSWORD)}},
                  .arguments = {"+map", "yard"}}) {
        engine.WaitFor("-----------------------------------\n");
        port = static_cast<uint16_t>(std::stoi(engine.Get("net_currentPort")));
    }

    /// Sends a request from `admin` after a pause, and returns the answer.
    std::string Ask(const UdpPeer& admin, std::string_view request) {
        LetTheServerListen();
        admin.SendOutOfBand(request);
        return admin.ReceiveOutOfBand();
    }

    /// Returns once the log holds all that the engine did before, so that a test can look for what it must not hold.
    void Settle() { engine.Run("echo"); }

    std::string Challenge(const UdpPeer& admin) {
        admin.SendOutOfBand("getchallenge");
        const std::string reply = admin.ReceiveOutOfBand();
        return reply.substr(reply.find(' ') + 1);
    }

    Engine engine;
    uint16_t port = 0;
};

} // namespace

TEST(RemoteConsole, RunsRequestsSealedByOpensslAtTheLevelThatTheServerAsks) {
    RconServer server;
    const UdpPeer admin(server.port);
    EXPECT_THAT(server.Ask(admin, "rcon hunter2 echo in clear"), StartsWith("print\nin clear"));

    server.engine.Run("set rcon.server.secure 1");
    EXPECT_EQ(server.Ask(admin, "rcon hunter2 echo in clear"), "error\nWeak security");
    EXPECT_THAT(server.Ask(admin, "srcon PLAIN " + Sealed("echo sealed", PASSWORD)), StartsWith("print\nsealed"));
    EXPECT_EQ(server.Ask(admin, "srcon PLAIN " + Sealed("echo sealed", "other")), "error\nError during decryption");

    server.engine.Run("set rcon.server.secure 2");
    EXPECT_EQ(server.Ask(admin, "srcon PLAIN " + Sealed("echo sealed", PASSWORD)), "error\nWeak security");
    const std::string challenged = "srcon CHALLENGE " + Sealed(server.Challenge(admin) + " echo challenged", PASSWORD);
    EXPECT_THAT(server.Ask(admin, challenged), StartsWith("print\nchallenged"));
    EXPECT_EQ(server.Ask(admin, challenged), "error\nMismatched challenge");
    EXPECT_THAT(server.Ask(admin, "srcon CHALLENGE " + Sealed(server.Challenge(admin) + " echo x", "other")),
                StartsWith("error\n"));
    server.Settle();
    EXPECT_THAT(server.engine.Log(), Not(HasSubstr("Rcon from 127.0.0.1:\necho x")));
}

TEST(RemoteConsole, ShowsAnotherEnginesCommandAtTheStrictestLevel) {
    RconServer server;
    server.engine.Run("set rcon.server.secure 2");
    Engine client({.settings = {{"rcon.client.password", std::string(PASSWORD)},
                                {"rcon.client.destination", Str::Format("127.0.0.1:%d", server.port)}}});
    client.Run("rconDiscover");
    client.RunUntil("echo secure=$rcon.client.secure$", "secure=2");
    LetTheServerListen();
    client.Send("rcon echo from afar");
    server.engine.WaitFor("Rcon from 127.0.0.1:\necho from afar");
    // The output comes back on a line of its own.
    client.WaitFor("\nfrom afar");
}

TEST(RemoteConsole, RunsNoDecryptedCommandThatIsNotText) {
    using namespace std::literals;
    RconServer server;
    server.engine.Run("set rcon.server.secure 1");
    const UdpPeer admin(server.port);
    // What another key decrypts to is noise like this whenever its padding happens to come out right.
    for (const std::string_view noise :
         {"echo noise\x1B[2J"sv, "echo noise\x01"sv, "echo noise\xFF\xFE"sv, "echo noise\0after"sv, "echo noise\x7F"sv})
        EXPECT_EQ(server.Ask(admin, "srcon PLAIN " + Sealed(noise, PASSWORD)), "error\nError during decryption");
    server.Settle();
    EXPECT_THAT(server.engine.Log(), Not(HasSubstr("noise")));

    EXPECT_THAT(server.Ask(admin, "srcon PLAIN " + Sealed("echo\tcaf\xC3\xA9\r\n", PASSWORD)),
                StartsWith("print\ncaf\xC3\xA9"));
}

TEST(RemoteConsole, ReturnsTheListingsWhole) {
    RconServer server;
    const UdpPeer admin(server.port);
    const std::string serverinfo = server.Ask(admin, "rcon hunter2 serverinfo");
    EXPECT_THAT(serverinfo, StartsWith("print\nServer info settings:\n"));
    EXPECT_THAT(serverinfo, HasSubstr("\nmapname             yard\n"));
    EXPECT_THAT(server.Ask(admin, "rcon hunter2 systeminfo"), StartsWith("print\nSystem info settings:\nsv_"));

    const std::string fields = server.Ask(admin, "rcon hunter2 fieldinfo");
    EXPECT_EQ(Occurrences(fields, "\n{ NETF ("), 61);
    EXPECT_THAT(fields, HasSubstr("\nnetField_t playerStateFields[] = {\n{ PSF("));
    EXPECT_THAT(fields, testing::EndsWith("},\n};\n"));

    // The same listing on the server's own console is whole too, though it is longer than the log lets through of one
    // kind of message.
    server.engine.Run("set logs.suppression.enabled 1");
    const std::string local = server.engine.Run("fieldinfo");
    EXPECT_EQ(Occurrences(local, "\n{ NETF ("), 61);
    EXPECT_THAT(local, testing::EndsWith("},\n};"));
}

TEST(RemoteConsole, EveryReplyShowsAfterABurstOfThem) {
    Engine admin({.settings = {{"logs.suppression.enabled", "1"}}});
    const UdpPeer server(static_cast<uint16_t>(std::stoi(admin.Get("net_currentPort"))));
    admin.Run(Str::Format("set rcon.client.destination 127.0.0.1:%d", server.Port()));
    // More lines than the log lets through of one kind, each of them different.
    for (int i = 0; i < 12; i++)
        server.SendOutOfBand(Str::Format("print\nline %d\n", i));
    server.SendOutOfBand("error\nnot this way");
    server.SendOutOfBand("print\nHELLO1\n");
    admin.WaitFor("\nHELLO1");
    EXPECT_EQ(Occurrences(admin.Log(), "\nline "), 12);
    EXPECT_THAT(admin.Log(), HasSubstr("^3Warn: not this way"));
}

TEST(RemoteConsole, LogsEveryRequestOfABurstWhateverTheLogSuppresses) {
    RconServer server;
    server.engine.Run("set logs.suppression.enabled 1; set logs.suppression.interval 60000");
    const UdpPeer admin(server.port);
    constexpr int REQUESTS = 12;
    for (int n = 0; n < REQUESTS; n++)
        EXPECT_THAT(server.Ask(admin, "rcon hunter2 echo burst" + std::to_string(n)), StartsWith("print\nburst"));
    // The reply can come before the log line of its request does.
    server.engine.WaitFor("echo burst" + std::to_string(REQUESTS - 1) + "\n");
    const std::string log = server.engine.Log();
    for (int n = 0; n < REQUESTS; n++)
        EXPECT_EQ(Occurrences(log, "Rcon from 127.0.0.1:\necho burst" + std::to_string(n) + "\n"), 1) << n;
}
