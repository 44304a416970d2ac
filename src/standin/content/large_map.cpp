/*
 * Generates a map with a given number of surfaces, spread over a square grid of rooms with 50 in
 * each. A room starts with two curved patches and a small pyramid, and the rest are floor tiles.
 * Materials and lightmaps take turns, and a room sees those at most 16 rooms away in either
 * direction.
 */
#include "standin/content/map_builder.h"

namespace Content {

namespace {

constexpr int ROOM_SURFACES = 50;
constexpr float ROOM_SIZE = 256;
constexpr float ROOM_HEIGHT = 1024;
constexpr int SIGHT = 16;
constexpr int MATERIALS = 16;
constexpr int LIGHTMAPS = 8;
constexpr int TILES_IN_ROW = 7;

/// A patch whose rows bulge up by the given heights.
MapSurface Ramp(const MapMaterial& material, Vec3 corner, std::array<float, 3> bulges) {
    std::vector<Vec3> points;
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++)
            points.push_back(corner + Vec3(32 * column, 16 * row, column == 1 ? bulges[row] : 0));
    }
    return Patch(material, 3, 3, points);
}

MapSurface RoomSurface(const MapMaterial& material, Vec3 corner, int number) {
    if (number < 2) {
        // The two share an edge, which the stronger bulge of the first makes it divide more finely.
        const Vec3 start = corner + Vec3(16, 16, 8);
        // Both patches get the same bounds for their level of detail, although the second lies 32
        // units further on.
        MapSurface ramp =
            number == 0 ? Ramp(material, start, {48, 24, 6}) : Ramp(material, start + Vec3(0, 32, 0), {6, 6, 6});
        ramp.lodBounds = Bounds{start, start + 64.0f};
        return ramp;
    }
    if (number == 2) {
        const Vec3 foot = corner + Vec3(192, 192, 0);
        return Soup(material, {foot, foot + Vec3(0, 32, 0), foot + Vec3(32, 0, 0), foot + Vec3(8, 8, 48)},
                    {0, 1, 3, 1, 2, 3, 2, 0, 3});
    }
    // A tile is 256 / 8 = 32 wide, and the seven in a row leave 16 free on either side. Surface 10
    // is the eighth tile, so it starts the second row, at (16, 48).
    const float tile = ROOM_SIZE / (TILES_IN_ROW + 1);
    const Vec3 at = corner + tile * Vec3((number - 3) % TILES_IN_ROW + 0.5f, (number - 3) / TILES_IN_ROW + 0.5f, 0);
    return Panel(material, at, {tile, 0, 0}, {0, tile, 0});
}

} // namespace

MapBuilder LargeMap(int surfaces) {
    MapBuilder map;
    for (int i = 1; i <= LIGHTMAPS; i++)
        map.AddLightmap(8 * i, 64, 64);

    // The smallest square grid that holds the rooms: 1000 surfaces need 20 rooms, so it is 5
    // across. Dividing as double keeps a partly filled room from being lost.
    const int across = static_cast<int>(std::ceil(std::sqrt(surfaces / double{ROOM_SURFACES})));
    for (int i = 0; i < surfaces; i++) {
        const int room = i / ROOM_SURFACES;
        const Vec3 corner = ROOM_SIZE * Vec3(room % across - across / 2, room / across - across / 2, 0);
        // The room is added with its first surface, so its index matches the number that the
        // visibility function below computes with.
        if (i % ROOM_SURFACES == 0)
            map.rooms.push_back({{corner, corner + Vec3(ROOM_SIZE, ROOM_SIZE, ROOM_HEIGHT)}});
        const MapMaterial material(Str::Format("textures/large/%d", i % MATERIALS));
        // The lightmap changes after each run through the 16 materials.
        map.world.Add(RoomSurface(material, corner, i % ROOM_SURFACES)).lightmap = i / MATERIALS % LIGHTMAPS;
    }
    // The width is captured by value, because the function is called after this one has returned.
    map.sees = [across](int from, int to) {
        return std::abs(from % across - to % across) <= SIGHT && std::abs(from / across - to / across) <= SIGHT;
    };
    return map;
}

} // namespace Content
