#pragma once

#include "abi/sgame_messages.h"
#include "standin/game/game.h"
#include "standin/sgame/map.h"

/// A player's record in the memory that the engine shares.
struct SharedPlayer {
    Game::PlayerState state;
    std::byte unused[MAX_PLAYERSTATE_SIZE - sizeof(state)];
};

struct SpawnPoint {
    Vec3 origin;
    float yaw;
};

/// The running map, and the entities and players that the engine reads from shared memory to make its snapshots.
class Level {
public:
    /// Reads the map and hands the engine the shared memory.
    Level(std::string_view mapName, int maxClients, int startTime);

    /// Takes the next free entity after the players' own.
    sharedEntity_t& NewEntity(Game::EntityType type);

    /// Puts an entity, which fills `box` around its origin, into the world at a place.
    void Link(sharedEntity_t& entity, Vec3 origin, const Bounds& box) const;

    /// Sweeps a player's box against the world and the doors.
    Trace SweepPlayer(Vec3 start, Vec3 move) const { return map.Sweep(Game::PLAYER_BOX, start, move, solids); }

    const Map map;
    /// In milliseconds.
    int time;
    /// In units per second squared.
    float gravity = 0;

    std::span<sharedEntity_t> entities;
    std::span<SharedPlayer> players;
    std::vector<SpawnPoint> spawnPoints;
    std::vector<PlacedModel> solids;

private:
    IPC::SharedMemory memory_;
    int entityCount_ = MAX_CLIENTS;
};

/// Makes an entity's clients play a sound once.
template <typename State>
void PlayEvent(State& state, Game::Sound sound) {
    state.event = sound;
    state.eventSequence = (state.eventSequence + 1) & 0xFF;
}
