#pragma once

#include <random>

#include "common/command_args.h"
#include "standin/sgame/level.h"

/// The people and the bots in the server's slots. A player's entity has its slot's number.
class Players {
public:
    Players(Level& level, int seed) : level_(level), slots_(level.players.size()), random_(seed) {}

    void Connect(int client, bool isBot);
    void ReadUserinfo(int client);
    void Begin(int client);
    void Disconnect(int client);

    void RunCommand(int client, const Cmd::Args& args);
    void Think(int client, const usercmd_t& command);

    /// Adds or removes bots until there are this many, or the server is full.
    void SetBotCount(int count);
    void RunBots();

    /// An arrow for where each bot is heading, as a stream of abi/debug_draw.h.
    Bytes DrawBots() const;

    /// A line for each player in the world.
    std::vector<std::string> Describe() const;

private:
    struct Slot {
        std::string name;
        bool isBot = false;
        /// The number that the client must send back to prove that it owns its key.
        std::string challenge;
        /// Where a bot is heading, in the units of a user command.
        int heading = 0;
    };

    bool InWorld(int client) const { return level_.entities[client].placement.linked; }
    std::vector<int> Bots() const;
    void Spawn(int client);
    void UpdateEntity(int client);
    void Challenge(int client);

    Level& level_;
    std::vector<Slot> slots_;
    std::minstd_rand random_;
};
