#include "standin/sgame/players.h"

#include "common/format.h"
#include "common/info_string.h"
#include "standin/sdk/module.h"
#include "standin/sgame/movement.h"

namespace {

constexpr int TEXT_SIZE = 1024;

/// A player who has fallen this far below the map starts again.
constexpr float FALL_LIMIT = 512;

void Print(int client, std::string_view text) {
    constexpr size_t LONGEST_LINE = 400;
    Module::Call<VM::SendServerCommandMsg>(client, "print " + Cmd_QuoteString(text.substr(0, LONGEST_LINE)));
}

} // namespace

void Players::Connect(int client, bool isBot) {
    slots_[client] = {.isBot = isBot};
    level_.entities[client].placement.linked = false;
    level_.players[client].state = {.clientNum = client};
    ReadUserinfo(client);
}

void Players::ReadUserinfo(int client) {
    const std::string userinfo = Module::Call<VM::GetUserinfoMsg>(client, TEXT_SIZE);
    slots_[client].name = Info_ValueForKey(userinfo, "name");
    // The engine sets the address; an admin reads it here to tell players apart.
    Sys::Notice(
        Str::Format("Client %i is %s^* from %s", client, slots_[client].name, Info_ValueForKey(userinfo, "ip")));
}

void Players::Begin(int client) {
    Spawn(client);
    Print(VM::TO_ALL_CLIENTS, slots_[client].name + "^* joined the game");
    if (!slots_[client].isBot)
        Challenge(client);
}

void Players::Disconnect(int client) {
    slots_[client] = {};
    level_.entities[client].placement.linked = false;
}

void Players::Spawn(int client) {
    const std::vector<SpawnPoint>& points = level_.spawnPoints;
    SpawnPoint point = points.empty() ? SpawnPoint{{0, 0, 64}, 0} : points[client % points.size()];

    // The client keeps the angles of its mouse, so it is turned by what is added to them.
    usercmd_t command = Module::Call<VM::GetUsercmdMsg>(client);
    level_.players[client].state = {
        .origin = point.origin,
        .viewHeight = Game::VIEW_HEIGHT,
        .clientNum = client,
        .deltaAngles = {-command.angles[PITCH] & 0xFFFF, (AngleToShort(point.yaw) - command.angles[YAW]) & 0xFFFF},
        .viewAngles = {0, point.yaw, 0},
        .commandTime = level_.time,
    };
    UpdateEntity(client);
}

void Players::UpdateEntity(int client) {
    const Game::PlayerState& player = level_.players[client].state;
    sharedEntity_t& entity = level_.entities[client];
    entity.state = {
        .number = client,
        .eType = Game::ET_PLAYER,
        .angles = {0, player.viewAngles[YAW], 0},
        .clientNum = client,
        .frame = player.onGround && glm::length(player.velocity) > 10,
        .event = player.event,
        .eventSequence = player.eventSequence,
    };
    level_.Link(entity, player.origin, Game::PLAYER_BOX);
}

void Players::Challenge(int client) {
    std::string key = Module::Call<VM::GetPlayerPubkeyMsg>(client, TEXT_SIZE);
    if (auto [made, challenge, encrypted] = Module::Call<VM::RSAChallengeMsg>(key); made) {
        slots_[client].challenge = challenge;
        Module::Call<VM::SendServerCommandMsg>(client, "pubkey_decrypt " + encrypted);
    }
}

void Players::RunCommand(int client, const Cmd::Args& args) {
    Slot& slot = slots_[client];
    if (args.Argc() == 2 && args.Argv(0) == "pubkey_identify") {
        if (std::string expected = std::exchange(slot.challenge, ""); !expected.empty() && args.Argv(1) == expected)
            Sys::Notice(slot.name + "^* has proved their key");
    } else if (args.Argc() > 1 && args.Argv(0) == "say") {
        Print(VM::TO_ALL_CLIENTS, slot.name + "^*: " + args.ConcatArgs(1));
    } else if (args.Argc() > 0 && args.Argv(0) != "userinfo") {
        // The engine passes its own "userinfo" on when it was sent before the client had the current level; the
        // connection has brought the userinfo already, so it is nothing that the player should be told about.
        Print(client, "Unknown command " + args.Argv(0));
    }
}

void Players::Think(int client, const usercmd_t& command) {
    Game::PlayerState& player = level_.players[client].state;
    MovePlayer(level_, player, command);
    if (level_.map.HasBrushes() && player.origin.z < level_.map.ModelBounds(0).mins.z - FALL_LIMIT)
        Spawn(client);
    UpdateEntity(client);
}

std::vector<std::string> Players::Describe() const {
    std::vector<std::string> lines;
    for (int client = 0; client < std::ssize(slots_); client++) {
        const Game::PlayerState& player = level_.players[client].state;
        if (InWorld(client)) {
            lines.push_back(Str::Format("%d %s^* at %.0f %.0f %.0f facing %.0f %.0f", client, slots_[client].name,
                                        player.origin.x, player.origin.y, player.origin.z, player.viewAngles[PITCH],
                                        player.viewAngles[YAW]));
        }
    }
    return lines;
}
