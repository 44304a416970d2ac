/*
 * Turns entity and slot numbers into byte ranges of the shared region. `Locate` has to accept a
 * layout first, and until then a lookup of a single record drops. Entity records start at the
 * front of the region, and player records begin where a region without players would end.
 */
#include "engine/server/game_data.h"

GameData gameData;

void GameData::Locate(std::span<std::byte> region, int numEntities, int entitySize, int clientSize, int maxClients) {
    // The cast turns a negative count into a huge one, so one comparison covers both ends.
    if (static_cast<unsigned>(numEntities) > MAX_GENTITIES || entitySize < 0 || clientSize < 0 || entitySize % 4)
        Sys::Drop("SV_LocateGameData: Invalid game data parameters");
    if (region.size() < GameDataSize(entitySize, clientSize, maxClients))
        Sys::Drop("SV_LocateGameData: Shared memory region too small");
    region_ = region;
    located_ = true;
    gameEntityCount_ = numEntities;
    gameEntitySize_ = entitySize;
    gameClientSize_ = clientSize;
    maxClients_ = maxClients;
}

std::span<std::byte> GameData::Entity(int n, size_t size) const {
    // The bound is the table's capacity, not the count in use, so a record can be reached before
    // the module counts it.
    if (!located_ || n < 0 || n >= MAX_GENTITIES)
        Sys::Drop("SV_GentityNum: bad num %d", n);
    if (size > static_cast<size_t>(gameEntitySize_))
        Sys::Drop("SV_GentityNum: entity records of %d bytes are too small", gameEntitySize_);
    return region_.subspan(static_cast<size_t>(n) * gameEntitySize_, size);
}

std::span<std::byte> GameData::EntityRecords() const {
    if (gameEntityCount_ == 0)
        return {};
    const auto last = Entity(gameEntityCount_ - 1);
    // The last record is taken only as far as its sharedEntity_t: three records with a stride of
    // 1000 span 2000 bytes plus that size.
    return region_.first(static_cast<size_t>(last.data() - region_.data()) + last.size());
}

std::span<std::byte> GameData::Client(int n, size_t size) const {
    if (!located_ || n < 0 || n >= maxClients_)
        Sys::Drop("SV_GameClientNum: bad num");
    if (size > static_cast<size_t>(gameClientSize_))
        Sys::Drop("SV_GameClientNum: player records of %d bytes are too small", gameClientSize_);
    const size_t start = GameDataSize(gameEntitySize_, 0, 0) + static_cast<size_t>(n) * gameClientSize_;
    return region_.subspan(start, size);
}
