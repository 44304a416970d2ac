#pragma once

#include <map>
#include <string>

#include "standin/sgame/level.h"

enum class DoorMode { AUTOMATIC, OPEN, CLOSED };

/// What the map's entity text puts into the level: spawn points, doors, orbs and mirror markers.
class Things {
public:
    explicit Things(Level& level);

    /// Moves them on to the level's time.
    void RunFrame(float seconds);

    /// The engine counts the openings of an area portal across a restart, so each must be undone.
    void ClosePortals();

    DoorMode doorMode = DoorMode::AUTOMATIC;

private:
    using Keys = std::map<std::string, std::string>;

    /// Slides up while a player is near.
    struct Door {
        sharedEntity_t* entity;
        /// Its place among the level's solids.
        size_t solid;
        bool opening = false;
        bool portalOpen = false;
    };

    struct Orb {
        sharedEntity_t* entity;
        Vec3 center;
        float radius;
    };

    void Spawn(Keys& keys);
    void SpawnDoor(int model);
    void SpawnOrb(Vec3 center, float radius, Vec3 color);
    void SpawnPortal(Vec3 origin, Vec3 camera, Vec3 angles);
    bool WantsToOpen(const Bounds& frame) const;
    void MoveDoor(Door& door, float seconds);
    static void SetPortal(Door& door, bool open);

    Level& level_;
    std::vector<Door> doors_;
    std::vector<Orb> orbs_;
};
