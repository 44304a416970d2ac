// Reliable server commands: queued per client and repeated in every message until acknowledged.

#include <optional>

#include "common/command_args.h"
#include "common/text.h"
#include "engine/core/frame_state.h"
#include "engine/server/clients.h"
#include "engine/server/cvars.h"
#include "engine/server/game_data.h"
#include "engine/server/messages.h"
#include "engine/server/reliable_commands.h"
#include "engine/server/state.h"

namespace {

/// A command of this many characters or more is not sent.
constexpr size_t MAX_COMMAND_TEXT = MAX_STRING_CHARS - 1;

// Gives the command the next number and stores it in the slot of that number modulo
// MAX_RELIABLE_COMMANDS, so the ring has room for exactly that many unacknowledged commands.
void SV_AddServerCommand(client_t& client, std::string_view text) {
    // The count moves on before the test: if number 10 was the last acknowledged, number 10 +
    // MAX_RELIABLE_COMMANDS + 1 would land in the slot of number 11, which the client may still
    // need.
    client.commandSequence++;
    // Only this exact count drops, so that the drop's own "disconnect" is still stored.
    if (client.commandSequence == client.commandAcknowledged + MAX_RELIABLE_COMMANDS + 1) {
        netLog.Debug("===== pending server commands =====");
        for (int i = client.commandAcknowledged + 1; i < client.commandSequence; i++)
            netLog.Debug("cmd %5d: %s", i, client.commandRing[i % MAX_RELIABLE_COMMANDS]);
        netLog.Debug("cmd %5d: %s", client.commandSequence, text);
        SV_DropClient(client, "Server command overflow");
        return;
    }
    client.commandRing[client.commandSequence % MAX_RELIABLE_COMMANDS] = text.substr(0, MAX_COMMAND_TEXT);
}

/// Writes `text` up to what the output may hold.
void AppendCut(std::string& out, std::string_view text) {
    // The inner minimum keeps the unsigned subtraction from wrapping: after 1020 characters there
    // is room for 3 more, after 1023 for none.
    out.append(text.substr(0, MAX_COMMAND_TEXT - std::min(out.size(), MAX_COMMAND_TEXT)));
}

/// Reads a marker's number and its end after a dollar sign: digits, an optional "t" and a dollar sign.
std::optional<int> ReadMarker(std::string_view text, size_t& length) {
    size_t at = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        at++;
    if (at == 0)
        return std::nullopt;
    const int number = Str::Atoi(text.substr(0, at));
    if (at < text.size() && text[at] == 't')
        at++;
    if (at >= text.size() || text[at] != '$')
        return std::nullopt;
    // Counted from behind the opening dollar sign, so "12t$" gives 4. A failed read leaves the
    // caller's value as it was.
    length = at + 1;
    return number;
}

void LogBroadcast(std::string_view text) {
    if (text.starts_with("print_tr_p "))
        SV_PrintTranslatedText(text, true, true);
    else if (text.starts_with("print_tr "))
        SV_PrintTranslatedText(text, true, false);
    else if (text.starts_with("print "))
        Log::defaultLogger.WithoutSuppression().Notice("Broadcast: %s", Cmd::Args(text.substr(6)).ConcatArgs(0));
}

} // namespace

// Walks the source once and never goes back over the output, so a dollar sign inside an inserted
// argument is not taken for a marker.
std::string SV_TranslateText(const Cmd::Args& args, bool plural) {
    // Marker 1 names the argument right after the source: Argv(2) of a "print_tr" line, Argv(3) of
    // a "print_tr_p" line.
    const int base = plural ? 2 : 1;
    const std::string_view source = args.Argv(base);
    std::string out;
    for (size_t i = 0; i < source.size() && out.size() < MAX_COMMAND_TEXT; i++) {
        if (source[i] != '$') {
            out += source[i];
            continue;
        }
        if (source.substr(i + 1).starts_with('$')) {
            out += '$';
            i++;
            continue;
        }
        size_t length = 0;
        const std::optional<int> marker = ReadMarker(source.substr(i + 1), length);
        if (marker && *marker >= 1 && *marker + base < args.Argc()) {
            AppendCut(out, std::string_view(args.Argv(*marker + base)).substr(0, MAX_COMMAND_TEXT));
            i += length;
        } else {
            // A marker without an argument stays visible: the dollar sign is copied here, and the
            // next turns handle the digits as plain text.
            out += '$';
        }
    }
    return out;
}

void SV_PrintTranslatedText(std::string_view text, bool broadcast, bool plural) {
    const std::string line = SV_TranslateText(Cmd::Args(text), plural);
    if (broadcast)
        Log::defaultLogger.WithoutSuppression().Notice("Broadcast: %s", line);
    else
        Log::Dispatch({line});
}

void SV_SendServerCommand(client_t* client, std::string_view text) {
    if (text.size() >= MAX_COMMAND_TEXT)
        return Log::Warn("^1Not sending reliable command because it is too long! [%s...]", text.substr(0, 50));
    // A single client is not tested for its state, which lets SV_FinalCommand reach clients that
    // are connected but not yet primed.
    if (client)
        return SV_AddServerCommand(*client, text);
    if (!Com_IsClient())
        LogBroadcast(text);
    for (client_t& each : svs.clients) {
        // SV_SendClientSnapshot returns before it writes a message to an active bot, so a command
        // queued for one would not leave that way.
        const bool activeBot = each.state == CS_ACTIVE && each.netchan.remoteAddress.type == NETADR_BOT;
        if (each.state >= CS_PRIMED && !activeBot)
            SV_AddServerCommand(each, text);
    }
}

void SV_FinalCommand(std::string_view command, bool disconnect) {
    const SnapshotFrame frame;
    // Each pass queues the command under a new number and sends another message, so a client that
    // misses the first can still get it from the second.
    for (int pass = 0; pass < 2; pass++) {
        for (client_t& client : svs.clients) {
            if (client.state < CS_CONNECTED)
                continue;
            if (client.netchan.remoteAddress.type != NETADR_LOOPBACK) {
                SV_SendServerCommand(&client, command);
                if (disconnect)
                    SV_SendServerCommand(&client, "disconnect");
            }
            if (gameData.HasClients()) {
                client.nextSnapshotAt = -1;
                // Sends the head with the queued commands even to a slot that gets no snapshot.
                SV_SendClientSnapshot(client);
            }
        }
    }
}
