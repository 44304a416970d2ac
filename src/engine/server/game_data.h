#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "abi/game_data.h"
#include "common/errors.h"

/// The bounds-checked view of the region in which sgame publishes its entities and players. The module may write to it
/// at any time, so each value is read once, and every record is checked against the region before it is touched.
class GameData {
public:
    /// Checks the layout against the region: drops when it does not fit, and then leaves the view unchanged.
    void Locate(std::span<std::byte> region, int numEntities, int entitySize, int clientSize, int maxClients);
    void Clear() { *this = GameData(); }

    bool HasClients() const { return located_; }
    int EntityCount() const { return gameEntityCount_; }

    /// The first `size` bytes of entity n. Drops for a number out of range or a record too small.
    std::span<std::byte> Entity(int n, size_t size = sizeof(sharedEntity_t)) const;
    /// The records of the entities in use, each `EntityStride()` bytes from the last and at least a sharedEntity_t
    /// long: for a walk over all of them with one check. Drops as Entity does.
    std::span<std::byte> EntityRecords() const;
    size_t EntityStride() const { return static_cast<size_t>(gameEntitySize_); }
    /// The first `size` bytes of the record of slot n.
    std::span<std::byte> Client(int n, size_t size) const;

    template <typename T>
    static T Read(std::span<const std::byte> record, size_t offset) {
        T value;
        std::memcpy(&value, record.subspan(offset, sizeof(T)).data(), sizeof(T));
        return value;
    }
    template <typename T>
    static void Write(std::span<std::byte> record, size_t offset, const T& value) {
        std::memcpy(record.subspan(offset, sizeof(T)).data(), &value, sizeof(T));
    }

private:
    std::span<std::byte> region_;
    bool located_ = false;
    int gameEntityCount_ = 0;
    int gameEntitySize_ = 0;
    int gameClientSize_ = 0;
    int maxClients_ = 0;
};

extern GameData gameData;

/// Offsets in a player state that the engine reads.
namespace PlayerStateField {
inline constexpr size_t SCORE = 16;
inline constexpr size_t PING = 12;
} // namespace PlayerStateField
