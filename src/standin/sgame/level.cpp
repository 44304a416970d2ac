/*
 * Sets up one block of shared memory with all entity records first and the player records right
 * behind them, then tells the engine where they are and how large each is. The entity count is
 * reported again whenever NewEntity raises it.
 */
#include "standin/sgame/level.h"

#include "abi/common_messages.h"
#include "standin/sdk/module.h"

Level::Level(std::string_view mapName, int maxClients, int startTime) : map(mapName), time(startTime) {
    auto size = static_cast<uint32_t>(GameDataSize(sizeof(sharedEntity_t), sizeof(SharedPlayer), maxClients));
    memory_ = Module::Call<VM::CreateSharedMemoryMsg>(size);
    // Both spans point into `memory_` and are valid only while it stays mapped.
    entities = {reinterpret_cast<sharedEntity_t*>(memory_.Data().data()), MAX_GENTITIES};
    players = {reinterpret_cast<SharedPlayer*>(entities.data() + MAX_GENTITIES), static_cast<size_t>(maxClients)};
    Module::Call<VM::LocateGameDataShmMsg>(memory_, entityCount_, int{sizeof(sharedEntity_t)},
                                           int{sizeof(SharedPlayer)});
}

sharedEntity_t& Level::NewEntity(Game::EntityType type) {
    if (entityCount_ == ENTITYNUM_NONE)
        Sys::Drop("The map has too many entities");
    sharedEntity_t& entity = entities[entityCount_];
    // The entity gets the old count as its number, and the engine is then told the raised one: the
    // first is number MAX_CLIENTS, reported as MAX_CLIENTS + 1.
    entity.state = {.number = entityCount_++, .eType = type};
    Module::Call<VM::LocateGameDataMsg>(entityCount_, int{sizeof(sharedEntity_t)}, int{sizeof(SharedPlayer)});
    return entity;
}

void Level::Link(sharedEntity_t& entity, Vec3 origin, const Bounds& box) const {
    entity.state.origin = origin;
    map.Place(entity.placement, {box.mins + origin, box.maxs + origin});
}
