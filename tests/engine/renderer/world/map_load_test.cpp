/*
 * Loads small generated maps, and one built sample, into a fresh renderer and checks either the
 * resulting world or the message with which the load is dropped. Most tests start from SmallMap,
 * alter it as a builder, as records or as raw bytes, and pass it to MapLoad::Load, which restarts
 * the renderer and mounts the file. Results are then read from the globals trWorld and trImages,
 * and from the log. These hold the state of the last load, so checks have to come before the next
 * one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/renderer/image/image.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/world/tr_world.h"
#include "standin/content/map_builder.h"
#include "support/drop.h"
#include "support/images/image_files.h"
#include "support/renderer/renderer_host.h"

namespace {

using Content::MapBuilder;
using Testing::RendererHost;

/// A room with a patch, a triangle soup, a fog and three clusters: 0 sees 1, 1 sees 0 and 2, 2 sees only itself.
MapBuilder SmallMap() {
    MapBuilder map;
    map.world.AddHollowBox("textures/wall", {{-256, -64, 0}, {256, 64, 128}});
    // The middle column is raised by 16, which makes the patch an arch: its lowest row is (-32, 0,
    // 0), (0, 0, 16), (32, 0, 0).
    std::vector<Vec3> points;
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++)
            points.push_back({-32.0f + 32 * column, 0, 32.0f * row + (column == 1 ? 16 : 0)});
    }
    map.world.Add(Content::Patch("textures/arch", 3, 3, points));
    map.world.Add(Content::Soup("textures/rock", {{0, 0, 8}, {16, 0, 8}, {0, 16, 8}}, {0, 1, 2}));
    map.fogs.push_back({"textures/fog", Bounds{{-240, -48, 0}, {-200, 48, 64}}});
    // The rooms cut the box along x at -86 and 86 and become clusters 0, 1 and 2 in this order.
    map.rooms = {
        {{{-256, -64, 0}, {-86, 64, 128}}}, {{{-86, -64, 0}, {86, 64, 128}}}, {{{86, -64, 0}, {256, 64, 128}}}};
    // Sight is one-way between 1 and 2: 1 sees 2, but 2 does not see 1. A table read with its rows
    // and columns swapped therefore gives wrong answers in the tests.
    map.sees = [](int from, int to) { return from == to || from == 1 || (from == 0 && to == 1); };
    map.gridLight = [](Vec3) { return dgridpoint_t{{40, 40, 40}, {80, 80, 80}, {0, 0}}; };
    return map;
}

/// The index of the first record of the type in the map.
int FirstOfType(const MapFile& map, mapSurfaceType_t type) {
    for (size_t i = 0; i < map.surfaces.size(); i++) {
        if (map.surfaces[i].surfaceType == type)
            return static_cast<int>(i);
    }
    // The failure is recorded but does not stop the test, and index 0 lets the caller carry on.
    ADD_FAILURE() << "no surface of type " << type;
    return 0;
}

// Overwrites the directory entry alone. The lump's data stays where it is, so the entry can be
// made to disagree with the file.
void SetLump(Bytes& file, lumpType_t lump, int32_t offset, int32_t length) {
    const lump_t entry{offset, length};
    std::memcpy(file.data() + offsetof(dheader_t, lumps) + lump * sizeof(lump_t), &entry, sizeof(entry));
}

/// Keeps the offset.
void SetLength(Bytes& file, lumpType_t lump, int32_t length) {
    // The length follows the 32-bit offset within an entry, hence the extra sizeof(int32_t).
    std::memcpy(file.data() + offsetof(dheader_t, lumps) + lump * sizeof(lump_t) + sizeof(int32_t), &length,
                sizeof(length));
}

// Holds one host that is restarted between loads, and a counter that gives each loaded file its
// own name.
class MapLoad : public ::testing::Test {
protected:
    /// The drop message of loading the file, or the empty text if it loads. Each load has a renderer of its own.
    /// Of two paks with one file the first wins, so each file has a name of its own.
    std::string Load(const Bytes& file, const RendererHost::Settings& settings = {}) {
        // Loading a second map into the same renderer is itself an error, so the restart must come
        // before the load. It is also what applies the settings.
        host_.Restart(settings);
        const std::string name = Str::Format("maps/test%d.bsp", loads_++);
        host_.files.Mount({{name, file}});
        return Testing::DropMessage([&] { host_.re.LoadWorldMap(name); });
    }

    // Writes the records out as they stand, so damage done to them reaches the loader.
    std::string Load(const MapFile& map) { return Load(Content::WriteMap(map)); }

    const world_t& World() const {
        EXPECT_NE(trWorld.world, nullptr);
        return *trWorld.world;
    }

    /// By the loaded world's two-step table.
    static bool SeenInTwoSteps(int from, int to) {
        const std::span<const uint8_t> row = trWorld.world->visvis.Row(from);
        // Eight clusters share a byte, lowest bit first. Cluster 10 is bit 2 of byte 1. The map
        // must have visibility, as the table is empty otherwise.
        return (row[to >> 3] >> (to & 7) & 1) != 0;
    }

    RendererHost host_;
    int loads_ = 0;
};

TEST_F(MapLoad, TheSampleMapLoadsWhole) {
    host_.files.MountBuilt("map-yard");
    ASSERT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap("maps/yard.bsp"); }), "");
    const world_t& world = World();
    EXPECT_EQ(world.baseName, "yard");
    EXPECT_GT(world.models.size(), 1u);
    EXPECT_GT(world.numClusters, 1);
    EXPECT_FALSE(world.vis.empty());
    // Both tables have one row of the same length per cluster, so their sizes match.
    EXPECT_EQ(world.visvis.size(), world.vis.size());
    // Entry 0 stands for no fog, so a map with a fog has at least two entries.
    EXPECT_GT(world.fogs.size(), 1u);
    EXPECT_NE(world.vbo, nullptr);
    // A merged surface stands only for surfaces of its own batch.
    EXPECT_FALSE(world.mergedSurfaces.empty());
    // The two lists run in parallel: entry i of viewSurfaces is what is drawn for entry i of
    // markSurfaces, either the loaded surface itself or the merged mesh that covers it.
    for (size_t i = 0; i < world.markSurfaces.size(); i++) {
        const bspSurface_t& loaded = *world.markSurfaces[i];
        const bspSurface_t& drawn = *world.viewSurfaces[i];
        EXPECT_TRUE(&loaded == &drawn || (drawn.data->surfaceType == SF_VBO_MESH && drawn.shader == loaded.shader &&
                                          drawn.lightmapNum == loaded.lightmapNum && drawn.fogIndex == loaded.fogIndex))
            << i;
    }

    // The world from the first load is still in place, which is what makes this one redundant.
    EXPECT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap("maps/yard.bsp"); }),
              "ERROR: attempted to redundantly load world map");
}

TEST_F(MapLoad, DamagedFilesDropAndASoundOneThenLoads) {
    const MapFile sound = SmallMap().Build();
    // These indices are taken from the sound map and stay valid for the rows, because each row
    // damages a fresh copy.
    const int face = FirstOfType(sound, MST_PLANAR);
    const int patch = FirstOfType(sound, MST_PATCH);
    const int soup = FirstOfType(sound, MST_TRIANGLE_SOUP);
    // The message is searched for as a part of the drop message, so it need not give the whole
    // text.
    struct Row {
        const char* what;
        std::function<void(MapFile&)> damage;
        std::string message;
    };
    // Many rows use the element count as an index, the first value out of range. Others start a
    // valid index too late: a patch of 9 points begins 4 before the end, and a fog's brush has 5
    // sides left where a box needs 6. The cycle points the last node back at the root, which has
    // to be noticed instead of followed for ever.
    const std::vector<Row> rows = {
        {"version", [](MapFile& map) { map.header.version = 45; },
         "has wrong version number (45 should be 47 for VX or 46 for G3)"},
        {"surface type", [&](MapFile& map) { map.surfaces[face].surfaceType = mapSurfaceType_t{6}; },
         "Bad surfaceType"},
        {"material", [&](MapFile& map) { map.surfaces[face].shaderNum = std::ssize(map.shaders); },
         "ShaderForShaderNum: bad num"},
        {"face index", [&](MapFile& map) { map.drawIndexes[map.surfaces[face].firstIndex] = 99; },
         "Bad index in face surface"},
        {"soup index", [&](MapFile& map) { map.drawIndexes[map.surfaces[soup].firstIndex] = -1; },
         "Bad index in face surface"},
        {"vertex range", [&](MapFile& map) { map.surfaces[face].firstVert = std::ssize(map.drawVerts) - 1; },
         "is damaged"},
        {"negative count", [&](MapFile& map) { map.surfaces[soup].numIndexes = -3; }, "is damaged"},
        {"patch points", [&](MapFile& map) { map.surfaces[patch].firstVert = std::ssize(map.drawVerts) - 4; },
         "is damaged"},
        {"patch size",
         [&](MapFile& map) {
             map.surfaces[patch].patchWidth = 65;
             // A patch of 65 x 3 needs 195 points. Without the extra vertices the range check
             // would drop the map first, and the check of the patch size would not be reached.
             map.drawVerts.resize(std::max<size_t>(map.drawVerts.size(), map.surfaces[patch].firstVert + 65 * 3));
         },
         "ParseMesh: bad size"},
        {"negative patch size", [&](MapFile& map) { map.surfaces[patch].patchHeight = -1; }, "ParseMesh: bad size"},
        {"mark surface", [](MapFile& map) { map.leafSurfaces[0] = std::ssize(map.surfaces); },
         "LoadMap: invalid surface number"},
        {"leaf range", [](MapFile& map) { map.leafs[0].numLeafSurfaces = std::ssize(map.leafSurfaces) + 1; },
         "is damaged"},
        {"node plane", [](MapFile& map) { map.nodes[0].planeNum = std::ssize(map.planes); }, "is damaged"},
        {"node child", [](MapFile& map) { map.nodes[0].children[1] = std::ssize(map.nodes); }, "is damaged"},
        {"cycle", [](MapFile& map) { map.nodes.back().children[0] = 0; }, "is reached twice"},
        {"no nodes", [](MapFile& map) { map.nodes.clear(); }, "is empty"},
        {"no models", [](MapFile& map) { map.models.clear(); }, "is empty"},
        {"model range", [](MapFile& map) { map.models[0].numSurfaces = std::ssize(map.surfaces) + 1; }, "is damaged"},
        {"fog brush", [](MapFile& map) { map.fogs[0].brushNum = std::ssize(map.brushes); },
         "fog brushNumber out of range"},
        {"fog sides",
         [](MapFile& map) { map.brushes[map.fogs[0].brushNum].firstSide = std::ssize(map.brushSides) - 5; },
         "fog brush sideNumber out of range"},
        {"fog plane", [](MapFile& map) { map.brushSides[map.brushes[map.fogs[0].brushNum].firstSide].planeNum = -1; },
         "is damaged"},
        {"cluster count", [](MapFile& map) { map.visibility->numClusters = 4; }, "is damaged"},
        {"row bytes", [](MapFile& map) { map.visibility->clusterBytes = 0; }, "is damaged"},
    };
    for (const Row& row : rows) {
        MapFile map = sound;
        row.damage(map);
        const std::string message = Load(map);
        EXPECT_NE(message.find(row.message), std::string::npos) << row.what << ": " << message;
        // A dropped load must not leave a half-built world behind.
        EXPECT_EQ(trWorld.world, nullptr) << row.what;
    }
    // Loading the undamaged map last shows that the drops before it left nothing in the way.
    EXPECT_EQ(Load(sound), "");
    EXPECT_EQ(World().surfaces.size(), sound.surfaces.size());
}

TEST_F(MapLoad, DamagedLumpsDrop) {
    const Bytes sound = SmallMap().Write();
    const int32_t size = static_cast<int32_t>(sound.size());
    struct Row {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::string message;
    };
    // The ranges probe different ends. The one past the end starts 44 bytes before it and runs 44
    // beyond. The negative offset of -36 with length 36 ends at exactly 0, so testing the end
    // alone would let it through. Twice INT32_MAX does not fit in 32 bits and would wrap to -2.
    // Seven bytes are too few for the two 32-bit counts that open the visibility lump.
    const std::vector<Row> rows = {
        {"short header", [](Bytes& file) { file.resize(sizeof(dheader_t) - 1); }, "shorter than its header"},
        {"record size", [](Bytes& file) { SetLength(file, LUMP_SURFACES, sizeof(dsurface_t) - 1); },
         "LoadMap: funny lump size in maps/test"},
        {"planes", [](Bytes& file) { SetLength(file, LUMP_PLANES, 24); }, "LoadMap: funny lump size in maps/test"},
        {"past the end", [&](Bytes& file) { SetLump(file, LUMP_DRAWVERTS, size - 44, 88); }, "outside the file"},
        {"negative offset", [](Bytes& file) { SetLump(file, LUMP_NODES, -36, 36); }, "outside the file"},
        {"negative length", [](Bytes& file) { SetLump(file, LUMP_ENTITIES, 0, -1); }, "outside the file"},
        {"wrapping range", [](Bytes& file) { SetLump(file, LUMP_LIGHTMAPS, INT32_MAX, INT32_MAX); },
         "outside the file"},
        {"short visibility", [](Bytes& file) { SetLength(file, LUMP_VISIBILITY, 7); }, "is damaged"},
    };
    for (const Row& row : rows) {
        Bytes file = sound;
        row.damage(file);
        const std::string message = Load(file);
        EXPECT_NE(message.find(row.message), std::string::npos) << row.what << ": " << message;
    }
    EXPECT_EQ(Load(sound), "");
}

TEST_F(MapLoad, OddButHarmlessRecordsLoad) {
    MapFile map = SmallMap().Build();
    const int face = FirstOfType(map, MST_PLANAR);
    const int patch = FirstOfType(map, MST_PATCH);
    // A face without vertices or indexes is kept as a skipped surface, so the numbering of the
    // others does not shift.
    map.surfaces[face].numVerts = map.surfaces[face].numIndexes = 0;
    // The map has one fog, so 7 names none and the surface ends up with index 0, no fog.
    map.surfaces[FirstOfType(map, MST_TRIANGLE_SOUP)].fogNum = 7;
    // Patches need odd sizes of at least 3. A 2 x 4 patch is skipped instead of dropping the map,
    // and its 8 points still lie within the 9 stored.
    map.surfaces[patch].patchWidth = 2;
    map.surfaces[patch].patchHeight = 4;
    Bytes file = Content::WriteMap(map);
    // The first byte belongs to the file's identifier. A changed one does not stop the load,
    // unlike a wrong version.
    file[0] = std::byte{'?'};
    ASSERT_EQ(Load(file), "");

    const world_t& world = World();
    EXPECT_EQ(world.surfaces[face].data->surfaceType, SF_SKIP);
    EXPECT_EQ(world.surfaces[patch].data->surfaceType, SF_SKIP);
    EXPECT_EQ(world.surfaces[FirstOfType(map, MST_TRIANGLE_SOUP)].fogIndex, 0);

    // Brushes are read only for fogs.
    map = SmallMap().Build();
    map.fogs.clear();
    // With the fogs gone, the surfaces must not refer to them either.
    for (dsurface_t& surface : map.surfaces)
        surface.fogNum = -1;
    map.brushes.resize(1);
    file = Content::WriteMap(map);
    // One byte more than a whole record would drop the map if the lump were read, so loading
    // proves that it is left alone.
    SetLength(file, LUMP_BRUSHES, sizeof(dbrush_t) + 1);
    EXPECT_EQ(Load(file), "");
}

TEST_F(MapLoad, TheTwoStepTableMarksWhatTheVisibleClustersSee) {
    ASSERT_EQ(Load(SmallMap().Write()), "");
    const world_t& world = World();
    ASSERT_EQ(world.numClusters, 3);
    // Cluster 0's row comes first in the table, so its bit for cluster 2 is bit 2 of byte 0.
    EXPECT_FALSE(world.vis[2 >> 3] >> (2 & 7) & 1);
    // Cluster 0 sees 1 and 1 sees 2, which makes 2 reachable in two steps though not in one.
    // Cluster 2 sees itself alone, so its second step adds nothing.
    EXPECT_TRUE(SeenInTwoSteps(0, 2));
    EXPECT_TRUE(SeenInTwoSteps(0, 1));
    EXPECT_FALSE(SeenInTwoSteps(2, 1));

    // The x values fall in the first and last room. The third point lies far below the floor,
    // outside the rooms, and has no cluster.
    const Vec3 room0(-170, 0, 64), room2(170, 0, 64), solid(0, 0, -500);
    EXPECT_FALSE(host_.re.inPVS(room0, room2));
    EXPECT_TRUE(host_.re.inPVVS(room0, room2));
    EXPECT_FALSE(host_.re.inPVVS(room2, room0));
    EXPECT_TRUE(host_.re.inPVS(solid, room2));
    EXPECT_FALSE(host_.re.inPVS(room0, solid));
    // From a point without a cluster, every cluster may be seen; a point without one is seen from nowhere.
    EXPECT_TRUE(host_.re.inPVVS(solid, room2));
    EXPECT_FALSE(host_.re.inPVVS(solid, solid));

    // A map without visibility sees everything from everywhere, in two steps too.
    MapBuilder blind = SmallMap();
    // Without this function the builder writes no visibility, and no two-step table is made from
    // it.
    blind.sees = nullptr;
    ASSERT_EQ(Load(blind.Write()), "");
    EXPECT_TRUE(World().visvis.empty());
    EXPECT_TRUE(host_.re.inPVVS(room2, room0));
    EXPECT_TRUE(host_.re.inPVVS(solid, room0));

    // After a restart no world is loaded, so the query drops instead of answering.
    host_.Restart();
    EXPECT_EQ(Testing::DropMessage([&] { host_.re.inPVVS(room0, room2); }), "R_PointInLeaf: bad model");
}

TEST_F(MapLoad, TheTwoStepTableOfManyClustersIsWholeInEveryByteOfARow) {
    // Rows of more than one word and a part: each cluster sees itself and the next one along.
    constexpr int CLUSTERS = 75;
    MapBuilder map;
    map.world.AddHollowBox("textures/wall", {{0, 0, 0}, {64.0f * CLUSTERS, 64, 128}});
    for (int i = 0; i < CLUSTERS; i++)
        map.rooms.push_back({{{64.0f * i, 0, 0}, {64.0f * (i + 1), 64, 128}}});
    map.sees = [](int from, int to) { return to == from || to == from + 1; };
    ASSERT_EQ(Load(map.Write()), "");
    const world_t& world = World();
    ASSERT_EQ(world.numClusters, CLUSTERS);
    // 75 clusters need 75 bits, or at least 10 bytes a row. That goes past a 64-bit word and
    // leaves a remainder that fills no further word.
    ASSERT_GT(world.clusterBytes, 8);
    // Rows are worked out when first asked for: the second pass reads the kept ones, after all the others.
    for (int pass = 0; pass < 2; pass++) {
        // Going from the last row to the first asks for each row before the ones in front of it,
        // so none may count on an earlier row being ready.
        for (int from = CLUSTERS - 1; from >= 0; from--) {
            for (int to = 0; to < CLUSTERS; to++)
                EXPECT_EQ(SeenInTwoSteps(from, to), to >= from && to <= from + 2) << from << " to " << to;
        }
    }
}

TEST_F(MapLoad, TheWorldEntitySetsTheOverbrightUnlessToldNotTo) {
    struct Row {
        std::string keys;
        bool ignoreMap;
        int bits;
        bool clamping;
        std::string warning;
    };
    // Bits are held to 0 to 3, so 7 gives 3 and -1 gives 0, and 1.9 is cut to 1. Without a usable
    // key the result is 2. A remap without a semicolon, or a class other than worldspawn, ends the
    // parsing, so the bits named after it are not read. Keys match in either case, and values read
    // before a missing brace are kept.
    const Row rows[] = {
        {R"("mapOverBrightBits" "7")", false, 3, false, ""},
        {R"("mapOverBrightBits" "-1")", false, 0, false, ""},
        {R"("mapOverBrightBits" "1.9" "overbrightClamping" "1")", false, 1, true, ""},
        {R"("mapOverBrightBits" "1" "overbrightClamping" "1")", true, 2, false, ""},
        {R"("overbrightClamping" "yes")", false, 2, false, "invalid value for worldspawn key overbrightClamping"},
        {R"("remapshader" "a" "mapOverBrightBits" "1")", false, 2, false, "no semi colon in shaderremap 'a'"},
        {R"("vertexremapshader2" "a" "mapOverBrightBits" "1")", false, 2, false,
         "no semi colon in vertexshaderremap 'a'"},
        {R"("classname" "thing" "mapOverBrightBits" "1")", false, 2, false, "expected worldspawn found 'thing'"},
        {R"("MAPOVERBRIGHTBITS" "1" "remapshader" "a;b")", false, 1, false, ""},
        {R"("mapOverBrightBits" "1")", false, 1, false, "unexpected end of entities string while parsing worldspawn"},
    };
    for (const Row& row : rows) {
        MapFile map = SmallMap().Build();
        // The row that expects the unexpected end gets no closing brace.
        map.entities = "{ " + row.keys + (row.warning.starts_with("unexpected") ? "" : " }");
        // Clearing the log keeps a warning from an earlier row from satisfying this one.
        host_.Log().Clear();
        ASSERT_EQ(Load(Content::WriteMap(map), {{"r_overbrightIgnoreMapSettings", row.ignoreMap ? "1" : "0"}}), "");
        EXPECT_EQ(trImages.mapOverBrightBits, row.bits) << row.keys;
        EXPECT_EQ(trImages.overbrightClamping, row.clamping) << row.keys;
        // The factor is two to the power of the bits, so 3 bits give 8. Clamping holds it at 1,
        // whatever the bits.
        EXPECT_EQ(trWorld.mapLightFactor, row.clamping ? 1 : std::ldexp(1.0f, row.bits)) << row.keys;
        EXPECT_TRUE(row.warning.empty() || host_.Log().Contains(row.warning)) << row.keys;
    }
}

TEST_F(MapLoad, AnEntityFileBesideTheMapReplacesItsEntities) {
    MapBuilder builder = SmallMap();
    // The light grid in the file is built with this spacing. If the loader arrived at another, the
    // number of grid points would not match.
    builder.gridSize = Vec3(32, 32, 128);
    Bytes file = builder.Write();
    // Reads up to the end of the entities. The end also sets the reader back to the start, which
    // is why a second call below finds the same tokens.
    auto tokens = [&] {
        std::vector<std::string> found;
        while (std::optional<std::string_view> token = host_.re.GetEntityToken())
            found.emplace_back(*token);
        return found;
    };

    // Of the spacing only what it gives changes.
    host_.files.Mount(
        {{"maps/beside.ent", R"({ "classname" "worldspawn" "gridsize" "32 32" })"}, {"maps/empty.ent", ""}});
    host_.files.Mount({{"maps/beside.bsp", file}, {"maps/empty.bsp", file}});
    host_.Restart();
    host_.re.LoadWorldMap("maps/beside.bsp");
    // The entity file gives two numbers, for x and y, and z keeps its default of 128. That matches
    // the grid in the map, so no mismatch is logged.
    EXPECT_EQ(World().lightGridSize, Vec3(32, 32, 128));
    EXPECT_FALSE(host_.Log().Contains("light grid mismatch"));
    const std::vector<std::string> first = tokens();
    EXPECT_EQ(first, (std::vector<std::string>{"{", "classname", "worldspawn", "gridsize", "32 32", "}"}));
    EXPECT_EQ(tokens(), first);

    host_.Restart();
    // Without a world there are no tokens, and asking for one is not an error.
    EXPECT_EQ(host_.re.GetEntityToken(), std::nullopt);
    host_.re.LoadWorldMap("maps/empty.bsp");
    // An empty entity file counts as none, and the map's own entities stay in use.
    EXPECT_EQ(World().entityString, builder.Build().entities);
}

TEST_F(MapLoad, TheBaseNameEndsAtTheLastDotOfTheFileName) {
    // Mounted and loaded by hand, because Load picks the file name itself.
    host_.files.Mount({{"maps/arena.beta.bsp", SmallMap().Write()}});
    host_.Restart();
    host_.re.LoadWorldMap("maps/arena.beta.bsp");
    EXPECT_EQ(World().baseName, "arena.beta");
    EXPECT_EQ(World().name, "maps/arena.beta.bsp");
}

TEST_F(MapLoad, LightmapsInsideTheFileStayInsideTheirLump) {
    // The row with deluxe maps depends on the renderer having them turned on.
    ASSERT_TRUE(glConfig2.deluxeMapping);
    struct Row {
        int stored;
        bool deluxeMapping;
        size_t lightmaps;
        size_t deluxemaps;
    };
    // A single stored lightmap still gives two entries in the list. With deluxe mapping the stored
    // maps alternate, so four of them become two lightmaps and two deluxe maps.
    const Row rows[] = {{3, false, 3, 0}, {1, false, 2, 0}, {4, true, 2, 2}};
    for (const Row& row : rows) {
        MapBuilder builder = SmallMap();
        for (int i = 0; i < row.stored; i++)
            builder.AddLightmap(50 * i, 0, 0);
        if (row.deluxeMapping)
            builder.worldspawn = {{"deluxeMapping", "1"}};
        MapFile map = builder.Build();
        const int face = FirstOfType(map, MST_PLANAR);
        // Set on the record after the build, so the number reaches the loader whether or not that
        // many lightmaps are stored.
        map.surfaces[face].lightmapNum = 3;
        Bytes file = Content::WriteMap(map);
        // A remainder of the lump is left out.
        SetLength(file, LUMP_LIGHTMAPS, row.stored * LIGHTMAP_BYTES + 100);

        ASSERT_EQ(Load(file, {{"r_lightMode", "3"}}), "") << row.stored;
        ASSERT_EQ(trWorld.lightmaps.size(), row.lightmaps) << row.stored;
        EXPECT_EQ(trWorld.deluxemaps.size(), row.deluxemaps) << row.stored;
        // Images are named by their place in the lump. With deluxe maps the lightmaps are numbers
        // 0 and 2, so the last is 2. Otherwise the last number is one less than the count.
        EXPECT_EQ(trWorld.lightmaps.back()->name,
                  Str::Format("_internalLightMap%d", row.deluxemaps ? 2 : row.lightmaps - 1));
        // In a map with deluxe maps the surface's number counts both kinds, so it is halved: 3
        // becomes 1. Without them it is kept, even where it exceeds the lightmaps loaded.
        EXPECT_EQ(World().surfaces[face].lightmapNum, row.deluxemaps ? 1 : 3) << row.stored;
        EXPECT_EQ(trWorld.worldDeluxe, row.deluxemaps ? deluxeMode_t::MAP : deluxeMode_t::NONE);
    }
}

TEST_F(MapLoad, AFogTakesItsBrushAsBoxAndAGlobalFogHasNoSurface) {
    MapBuilder builder = SmallMap();
    // A fog given no box is the global one.
    builder.fogs.push_back({"textures/haze"});
    ASSERT_EQ(Load(builder.Write()), "");
    const world_t& world = World();
    // Entry 0, the box and the global fog make three.
    ASSERT_EQ(world.fogs.size(), 3u);
    const fog_t& box = world.fogs[1];
    EXPECT_EQ(box.bounds.mins, Vec3(-240, -48, 0));
    EXPECT_EQ(box.bounds.maxs, Vec3(-200, 48, 64));
    // The top of the box, facing down into it.
    ASSERT_TRUE(box.hasSurface);
    EXPECT_EQ(box.surfacePlane.normal, Vec3(0, 0, -1));
    // A point on the top has z = 64, and its product with the normal (0, 0, -1) is -64, the
    // plane's distance.
    EXPECT_EQ(box.surfacePlane.dist, -64);

    // The global fog is recorded by its index in the same list, and its bounds reach to the limits
    // of the world.
    EXPECT_EQ(world.globalFog, 2);
    EXPECT_FALSE(world.fogs[2].hasSurface);
    EXPECT_EQ(world.fogs[2].bounds.maxs, Vec3(MAX_WORLD_COORD));
}

TEST_F(MapLoad, LightmapFilesBesideTheMapTakeTheFirstKindThereIsInNameOrder) {
    const Bytes png = Testing::MakePng(4, 4, {10, 20, 30, 255});
    const Bytes tga = Testing::MakeTga(4, 4, {10, 20, 30, 255});
    const Bytes map = SmallMap().Write();
    MapBuilder deluxe = SmallMap();
    deluxe.worldspawn = {{"deluxeMapping", "1"}};
    host_.files.Mount({{"maps/deluxe.bsp", deluxe.Write()},
                       {"maps/deluxe/lm_0000.png", png},
                       {"maps/deluxe/lm_0001.png", png},
                       {"maps/deluxe/lm_0002.png", png}});
    host_.files.Mount({{"maps/lit.bsp", map},
                       {"maps/lit/lm_0000.tga", tga},
                       {"maps/lit/lm_0000.png", png},
                       {"maps/lit/LM_002.PNG", png},
                       {"maps/lit/lm_0010.png", png},
                       {"maps/lit/lm_0011.png", png},
                       {"maps/lit/lm_0012.png", png},
                       {"maps/bare.bsp", map}});
    auto names = [](const std::vector<image_t*>& images) {
        std::vector<std::string> found;
        for (const image_t* image : images)
            found.push_back(image ? image->name : "");
        return found;
    };

    host_.Restart({{"r_lightMode", "3"}});
    host_.re.LoadWorldMap("maps/lit.bsp");
    // The TGA file is passed over because PNG files exist. Names are ordered without regard to
    // case: lm_0012 and LM_002 first differ at their sixth character, 1 against 2, so LM_002 comes
    // last. Ordered by raw bytes, its capital letters would have put it first.
    EXPECT_EQ(names(trWorld.lightmaps),
              (std::vector<std::string>{"maps/lit/lm_0000.png", "maps/lit/lm_0010.png", "maps/lit/lm_0011.png",
                                        "maps/lit/lm_0012.png", "maps/lit/LM_002.PNG"}));
    EXPECT_EQ(trWorld.worldLight, lightMode_t::MAP);

    // Lightmaps and deluxe maps take turns.
    host_.Restart({{"r_lightMode", "3"}});
    host_.re.LoadWorldMap("maps/deluxe.bsp");
    // Files 0 and 2 are lightmaps and file 1 is a deluxe map. With three files the last lightmap
    // has no partner, and the map loads all the same.
    EXPECT_EQ(names(trWorld.lightmaps),
              (std::vector<std::string>{"maps/deluxe/lm_0000.png", "maps/deluxe/lm_0002.png"}));
    EXPECT_EQ(names(trWorld.deluxemaps), (std::vector<std::string>{"maps/deluxe/lm_0001.png"}));
    EXPECT_EQ(trWorld.worldDeluxe, deluxeMode_t::MAP);

    // Without files the map is lit by its vertices.
    host_.Restart({{"r_lightMode", "3"}});
    // The message checked below must come from this load, not from an earlier one.
    host_.Log().Clear();
    host_.re.LoadWorldMap("maps/bare.bsp");
    EXPECT_TRUE(host_.Log().Contains("no lightmap files found"));
    EXPECT_EQ(trWorld.worldLight, lightMode_t::VERTEX);
}

TEST_F(MapLoad, AnUnusableGridSpacingGivesTheDefaultGrid) {
    // Zero, negative and NaN spacings cannot divide the world into cells. The tiny one is
    // positive, but a room 512 units long would need about 5e32 cells, more than an integer holds.
    for (const char* spacing : {"0 64 128", "-64 64 128", "nan 64 128", "1e-30 1e-30 1e-30"}) {
        MapBuilder builder = SmallMap();
        builder.worldspawn = {{"gridsize", spacing}};
        host_.Log().Clear();
        ASSERT_EQ(Load(builder.Write()), "") << spacing;
        EXPECT_TRUE(host_.Log().Contains("light grid mismatch, default light grid used")) << spacing;
        // The default grid is a single point in each direction, and the load goes on with it
        // instead of dropping.
        EXPECT_EQ(World().lightGridBounds, glm::ivec3(1)) << spacing;
    }
}

} // namespace
