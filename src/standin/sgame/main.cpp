// The server side of the sample game: what it answers to each of the engine's messages.

#include "common/info_string.h"
#include "standin/sdk/console.h"
#include "standin/sdk/module.h"
#include "standin/sgame/players.h"
#include "standin/sgame/things.h"

namespace {

// Members are built in the order of their declaration, so `level` must stay ahead of `things` and
// `players`, which are constructed from it.
struct Match {
    Match(const std::string& serverInfo, int time, int seed)
        : level(Info_ValueForKey(serverInfo, "mapname"), Str::Atoi(Info_ValueForKey(serverInfo, "sv_maxclients")),
                time),
          things(level),
          players(level, seed) {}

    Level level;
    Things things;
    Players players;
    bool drawBots = false;
};

/// There is one from GameInitMsg on; the module is started afresh for the next.
std::optional<Match> match;

// The command and its completion both read this table, so a new mode needs only a new row.
constexpr std::pair<std::string_view, DoorMode> DOOR_MODES[] = {
    {"automatic", DoorMode::AUTOMATIC},
    {"open", DoorMode::OPEN},
    {"closed", DoorMode::CLOSED},
};

void DoorCommand(const Cmd::Args& args) {
    for (auto [name, mode] : DOOR_MODES) {
        if (args.Argc() == 2 && args.Argv(1) == name) {
            match->things.doorMode = mode;
            return;
        }
    }
    Module::Print("usage: game.door automatic|open|closed");
}

VM::Completions CompleteDoor(int argNum, const Cmd::Args&, std::string_view prefix) {
    VM::Completions choices;
    for (auto [name, mode] : DOOR_MODES) {
        // Only the first argument has choices. An empty prefix offers all of them, and "o" only
        // "open".
        if (argNum == 1 && name.starts_with(prefix))
            choices.emplace_back(name, "");
    }
    return choices;
}

void BotsCommand(const Cmd::Args& args) {
    if (args.Argc() != 2)
        return Module::Print("usage: game.bots <count>");
    // A negative count is taken as 0, which removes all bots.
    match->players.SetBotCount(std::max(Str::Atoi(args.Argv(1)), 0));
}

void DrawBotsCommand(const Cmd::Args&) {
    match->drawBots = !match->drawBots;
    // RunFrame sends drawings only while the flag is set, so an empty one is sent here to follow
    // the last.
    if (!match->drawBots)
        Module::Call<VM::BotDebugDrawMsg>(Bytes());
}

void PlayersCommand(const Cmd::Args&) {
    for (const std::string& line : match->players.Describe())
        Module::Print(line);
}

std::optional<std::string> SetGravity(const std::string& text) {
    float gravity = Str::Atof(text);
    // The test is written as a negation so that NaN, for which every comparison is false, is
    // refused too.
    if (!(gravity > 0 && gravity <= 10000))
        return "gravity must be above 0 and at most 10000";
    match->level.gravity = gravity;
    return std::nullopt;
}

void Init(int time, int seed, bool /*cheats*/, bool /*isClient*/) {
    // The match must exist before the cvar is registered, because RegisterCvar calls SetGravity
    // with the default at once, and that writes to the match's level.
    match.emplace(Module::Call<VM::GetServerinfoMsg>(int{MAX_INFO_STRING}), time, seed);
    Module::RegisterCvar("game.gravity", "how fast players fall", Cvar::NONE, "800", SetGravity);
    Module::AddCommand("game.door", "holds the doors open or closed", DoorCommand, CompleteDoor);
    Module::AddCommand("game.bots", "sets the number of bots", BotsCommand);
    Module::AddCommand("game.drawBots", "shows where bots are heading, with r_debugSurface 1", DrawBotsCommand);
    Module::AddCommand("game.players", "lists where the players are", PlayersCommand);
}

void RunFrame(int time) {
    // The exchange stores the new time and yields the old: going from 1000 to 1050 gives 50, or
    // 0.05 seconds for the things. The time must be set before RunBots, which stamps it on the
    // bots' commands.
    int elapsed = time - std::exchange(match->level.time, time);
    match->things.RunFrame(elapsed / 1000.0f);
    match->players.RunBots();
    // Drawn after the bots have had their turn, so the arrows start from this frame's positions.
    if (match->drawBots)
        Module::Call<VM::BotDebugDrawMsg>(match->players.DrawBots());
}

} // namespace

// Apart from static init, netcode tables and shutdown, the handlers here use the match without
// checking for it, so they depend on GameInitMsg having come first.
void Module::Serve(IPC::Dispatcher& message) {
    using namespace VM;
    // There is nothing to do, but a message without a handler would end the game.
    message.On<GameStaticInitMsg>([](int /*clock*/) {});
    message.On<GameInitMsg>(Init);
    message.On<GameGetNetcodeTablesMsg>(Game::NetcodeTables);
    message.On<GameRunFrameMsg>(RunFrame);
    message.On<GameShutdownMsg>([](bool /*restart*/) {
        // A shutdown can be served even if no match was ever started.
        if (match)
            match->things.ClosePortals();
    });

    message.On<GameClientConnectMsg>([](int client, bool /*firstTime*/, int isBot) {
        match->players.Connect(client, isBot);
        // No client is turned away, so the flag is false and the text empty.
        return std::tuple(false, std::string());
    });
    message.On<GameClientBeginMsg>([](int client) { match->players.Begin(client); });
    message.On<GameClientUserinfoChangedMsg>([](int client) { match->players.ReadUserinfo(client); });
    message.On<GameClientDisconnectMsg>([](int client) { match->players.Disconnect(client); });
    // A player's command is fetched from the engine by a call made inside this handler; RunBots
    // makes up its own and calls Think directly.
    message.On<GameClientThinkMsg>([](int client) { match->players.Think(client, Call<GetUsercmdMsg>(client)); });
    message.On<GameClientCommandMsg>(
        [](int client, std::string line) { match->players.RunCommand(client, Cmd::Args(line)); });
}
