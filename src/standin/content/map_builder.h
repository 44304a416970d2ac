#pragma once

#include <deque>
#include <functional>

#include "common/map_file.h"
#include "standin/content/map_shapes.h"

namespace Content {

/// A box, less what lies in front of any of its cuts.
struct MapBrush {
    MapMaterial material;
    Bounds bounds;
    std::vector<plane_t> cuts = {};
};

/// The world, or a brush model. A reference to a surface stays good while more are added.
struct MapModel {
    MapSurface& Add(MapSurface surface) { return surfaces.emplace_back(std::move(surface)); }

    /// A brush with its six faces.
    void AddBox(const MapMaterial& material, const Bounds& box);
    /// Six faces that look into the box, with a brush behind each.
    void AddHollowBox(const MapMaterial& material, const Bounds& inside);

    Bounds GetBounds() const;

    std::deque<MapSurface> surfaces;
    std::vector<MapBrush> brushes;
};

/// Open space that is one cluster.
struct MapRoom {
    Bounds bounds;
    int area = 0;
};

/// It fogs the world's surfaces that touch it.
struct MapFog {
    std::string material;
    std::optional<Bounds> bounds = {}; ///< Without any, it fills the world
    int visibleSide = 5;               ///< In the order -x, +x, -y, +y, -z, +z; -1 for none
};

using MapEntity = std::vector<std::pair<std::string, std::string>>;

/// Makes a map file. Everything may be left out: an untouched builder gives a map that loads.
///
///     MapBuilder map;
///     map.world.AddHollowBox("textures/wall", {{-256, -256, 0}, {256, 256, 128}});
///     map.world.Add(Panel("textures/sign", {255, 32, 32}, {0, -64, 0}, {0, 0, 64})).lightmap = map.AddLightmap(64, 0,
///     0); map.entities.push_back({{"classname", "spawn_point"}, {"origin", "0 0 32"}}); pak.Add("maps/room.bsp",
///     map.Write());
struct MapBuilder {
    /// Adds a lightmap of one colour and gives its number.
    int AddLightmap(uint8_t red, uint8_t green, uint8_t blue);

    /// The records, for those who want to change them before WriteMap.
    MapFile Build() const;
    Bytes Write() const;

    MapModel world;
    std::deque<MapModel> models; ///< The first is "*1"
    std::vector<MapFog> fogs;

    /// Room i is cluster i. They must not overlap. What lies in none is solid, and surfaces there are never drawn.
    /// Without rooms, all space is cluster 0 and area 0.
    std::vector<MapRoom> rooms;
    /// Whether one room may be seen from another. Without it the map has no visibility table.
    std::function<bool(int from, int to)> sees;

    MapEntity worldspawn; ///< Its keys besides "classname"
    std::vector<MapEntity> entities;

    Bytes lightmaps; ///< Images of LIGHTMAP_BYTES each
    /// The light at a point of the grid. Without it the map has no grid.
    std::function<dgridpoint_t(Vec3)> gridLight;
    std::optional<Vec3> gridSize; ///< Also goes into the worldspawn
};

/// Writes the tables as they are, sound or not. Of the header it uses the version.
Bytes WriteMap(const MapFile& map);

/// Open country for benchmarks: a square of rooms around the origin, each 256 units wide with 50 surfaces below a
/// height of 64, among them a soup and two patches that need stitching. A room sees those up to 16 rooms away. It has 8
/// lightmaps and the materials "textures/large/0" to "textures/large/15".
MapBuilder LargeMap(int surfaces);

} // namespace Content
