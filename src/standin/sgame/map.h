#pragma once

#include "abi/game_data.h"
#include "common/map_file.h"

/// How far a box gets on its way.
struct Trace {
    /// 1 when nothing is in the way.
    float fraction = 1;
    /// Of the side that stopped it.
    Vec3 normal{};
};

/// A brush model that has been moved from where the map has it.
struct PlacedModel {
    int model;
    Vec3 offset;
};

/// The map as the game needs it. The engine traces nothing, so the game reads the same file for itself.
class Map {
public:
    /// Drops when the map cannot be read.
    explicit Map(std::string_view name);

    bool HasBrushes() const { return !file_.brushes.empty(); }
    int ModelCount() const { return static_cast<int>(file_.models.size()); }

    /// Model 0 is the world.
    Bounds ModelBounds(int model) const { return {file_.models[model].mins, file_.models[model].maxs}; }

    /// Moves a box from `start` by `move`, against the world and the models. A box that starts inside a brush is free
    /// to leave it.
    Trace Sweep(const Bounds& box, Vec3 start, Vec3 move, std::span<const PlacedModel> models) const;

    /// Links an entity that fills `box`: notes the clusters and areas by which the server decides who sees it.
    void Place(entityPlacement_t& placement, const Bounds& box) const;

private:
    void CollectLeaves(int node, const Bounds& box, std::vector<const dleaf_t*>& leaves) const;
    std::vector<const dleaf_t*> LeavesIn(const Bounds& box) const;
    void ClipToBrush(Trace& trace, const dbrush_t& brush, const Bounds& box, Vec3 start, Vec3 move) const;

    MapFile file_;
};
