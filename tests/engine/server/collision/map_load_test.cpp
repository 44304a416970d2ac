/*
 * Builds maps in memory, writes them as file bytes and loads them into collision data, checking
 * both the result and the message of a refused load. Damage is done in one of two ways: to the
 * map's tables before they are written, or to the written bytes where the lump directory itself
 * must be wrong. Most tests parse into a local map. Those that query areas and leafs or load by
 * name use the global `cm` and clear it at the end, so that no map is left for the next test.
 */
#include <gtest/gtest.h>

#include "engine/server/collision/collision_map.h"
#include "standin/content/yard/layout.h"
#include "support/core/log_capture.h"
#include "support/drop.h"
#include "support/filesystem/test_file_system.h"

using Testing::DropMessage;

namespace {

const Content::MapMaterial SOLID("textures/solid");

/// A room with a floor, a patch and a triangle soup, as the builder writes it.
Content::MapBuilder SmallMap() {
    // The order of the last two surfaces counts: the damage tests find the soup at the back and
    // the patch just before it.
    Content::MapBuilder map;
    map.world.AddHollowBox(SOLID, {{-128, -128, 0}, {128, 128, 128}});
    // Three rows along x, each with three control points across y whose middle one is 64 high,
    // make the 3 x 3 points of the patch.
    std::vector<Vec3> arch;
    for (float x : {-64.0f, 0.0f, 64.0f}) {
        for (Vec3 profile : {Vec3(0, -32, 0), Vec3(0, 0, 64), Vec3(0, 32, 0)})
            arch.push_back(profile + Vec3(x, 0, 0));
    }
    map.world.Add(Content::Patch(SOLID, 3, 3, arch));
    map.world.Add(Content::Soup(SOLID, {{0, 0, 8}, {32, 0, 8}, {0, 32, 8}, {32, 32, 8}}, {0, 1, 2, 1, 3, 2}));
    return map;
}

int CountSurfaces(const cMap_t& map, mapSurfaceType_t type) {
    // Entries of the surface list may be null, so each is tested before its type is read.
    return static_cast<int>(std::ranges::count_if(map.surfaces, [&](const auto& s) { return s && s->type == type; }));
}

// Overwrites one directory entry in the written bytes and leaves the lump's data alone. This gives
// offsets and lengths that do not fit the tables. memcpy is used because a byte buffer promises no
// alignment for lump_t.
void SetLump(Bytes& file, lumpType_t lump, int32_t offset, int32_t length) {
    lump_t entry{offset, length};
    std::memcpy(file.data() + offsetof(dheader_t, lumps) + lump * sizeof(lump_t), &entry, sizeof(entry));
}

lump_t GetLump(const Bytes& file, lumpType_t lump) {
    lump_t entry;
    std::memcpy(&entry, file.data() + offsetof(dheader_t, lumps) + lump * sizeof(lump_t), sizeof(entry));
    return entry;
}

// Gives the text of the drop, or an empty string when the map loads, so comparing with "" is how
// the tests expect success.
std::string LoadMessage(const Bytes& file, std::string_view entities = "") {
    return DropMessage([&] { CM_ParseMap("test", file, entities); });
}

} // namespace

TEST(CollisionMap, LoadsTheYard) {
    // The empty entity text makes the loader fall back on the map's own entities, which is why a
    // spawn point is found in them below.
    const cMap_t map = CM_ParseMap("yard", Content::Yard::Layout().map.Write(), "");
    EXPECT_TRUE(map.vised);
    EXPECT_EQ(map.visibility.numClusters, 4);
    EXPECT_EQ(map.areas.size(), 2u);
    EXPECT_EQ(map.areaPortals.size(), 4u);
    // Model 0 is the world and model 1 the door. Only the door has its brushes listed in its own
    // leaf.
    ASSERT_EQ(map.subModels.size(), 2u);
    EXPECT_TRUE(map.subModels[0].leaf.brushes.empty()) << "the world keeps its lists in the leafs";
    EXPECT_FALSE(map.subModels[1].leaf.brushes.empty()) << "the door";
    EXPECT_GT(CountSurfaces(map, MST_PATCH), 0);
    EXPECT_EQ(CountSurfaces(map, MST_TRIANGLE_SOUP), 0) << "without perPolyCollision";
    for (const auto& surface : map.surfaces) {
        if (surface) {
            EXPECT_FALSE(surface->collide.facets.empty());
        }
    }
    // The courtyard cannot see the cellar, and both see themselves.
    EXPECT_FALSE(map.visibility.Row(0).Sees(3));
    EXPECT_TRUE(map.visibility.Row(0).Sees(0));
    EXPECT_TRUE(map.visibility.Row(3).Sees(3));
    EXPECT_NE(map.entityString.find("spawn_point"), std::string::npos);
}

TEST(CollisionMap, FloodsAreasThroughOpenPortals) {
    // The area and leaf functions take no map argument and work on `cm`, so the parsed map has to
    // be stored there first. The flood then sets up the connections before the first query.
    cm = CM_ParseMap("yard", Content::Yard::Layout().map.Write(), "");
    CM_FloodAreaConnections();
    EXPECT_FALSE(CM_AreasConnected(0, 1));
    CM_AdjustAreaPortalState(0, 1, true);
    EXPECT_TRUE(CM_AreasConnected(0, 1));
    CM_AdjustAreaPortalState(0, 1, false);
    EXPECT_FALSE(CM_AreasConnected(0, 1));
    // One point from each side shows that the areas joined above are the ones that positions in
    // the yard lead to.
    EXPECT_EQ(CM_PointLeaf({0, 0, 64}).area, 0);
    EXPECT_EQ(CM_PointLeaf({900, 450, 0}).area, 1);
    CM_ClearMap();
}

TEST(CollisionMap, AcceptsBothVersionsAndNamesThemOnRefusal) {
    // 45 and 48 lie just outside the accepted pair, so both ends of the range are tested.
    for (int32_t version : {45, 46, 47, 48}) {
        Content::MapBuilder builder;
        MapFile file = builder.Build();
        file.header.version = version;
        const std::string message = LoadMessage(Content::WriteMap(file));
        if (version == 46 || version == 47)
            EXPECT_EQ(message, "") << version;
        else
            EXPECT_EQ(message, Str::Format("CM_LoadMap: test has wrong version number (%d should be 47 for VX or 46 "
                                           "for G3)",
                                           version));
    }
}

TEST(CollisionMap, NamesEachLumpOfAnOddSize) {
    const Bytes good = SmallMap().Write();
    const std::pair<lumpType_t, std::string_view> cases[] = {
        {LUMP_SHADERS, "CMod_LoadShaders: funny lump size"},
        {LUMP_LEAFBRUSHES, "MOD_LoadBmodel: funny lump size"},
        {LUMP_LEAFSURFACES, "MOD_LoadBmodel: funny lump size"},
        {LUMP_LEAFS, "MOD_LoadBmodel: funny lump size"},
        {LUMP_PLANES, "MOD_LoadBmodel: funny lump size"},
        {LUMP_BRUSHSIDES, "MOD_LoadBmodel: funny lump size"},
        {LUMP_BRUSHES, "MOD_LoadBmodel: funny lump size"},
        {LUMP_MODELS, "CMod_LoadSubmodels: funny lump size"},
        {LUMP_NODES, "MOD_LoadBmodel: funny lump size"},
        {LUMP_SURFACES, "CMod_LoadSurfaces: funny lump size"},
        {LUMP_DRAWVERTS, "CMod_LoadSurfaces: funny lump size"},
        {LUMP_DRAWINDEXES, "CMod_LoadSurfaces: funny lump size"},
    };
    for (auto [lump, message] : cases) {
        Bytes file = good;
        const lump_t entry = GetLump(file, lump);
        // One byte less than a whole number of records cannot be divided into records. Each case
        // starts from a fresh copy, so the message comes from the one lump that was cut.
        SetLump(file, lump, entry.fileofs, entry.filelen - 1);
        EXPECT_EQ(LoadMessage(file), message) << lump;
    }
}

TEST(CollisionMap, RefusesMissingTables) {
    const Bytes good = SmallMap().Write();
    const std::pair<lumpType_t, std::string_view> cases[] = {
        {LUMP_SHADERS, "Map with no shaders"}, {LUMP_LEAFS, "Map with no leafs"}, {LUMP_PLANES, "Map with no planes"},
        {LUMP_MODELS, "Map with no models"},   {LUMP_NODES, "Map has no nodes"},
    };
    for (auto [lump, message] : cases) {
        Bytes file = good;
        // A length of 0 is a multiple of any record size, so it passes the size check and has to
        // be caught by a check for empty tables.
        SetLump(file, lump, 0, 0);
        EXPECT_EQ(LoadMessage(file), message) << lump;
    }
}

TEST(CollisionMap, CountsShadersAndRefusesBadShaderNumbers) {
    Content::MapBuilder builder = SmallMap();
    MapFile file = builder.Build();
    // With two shaders only the numbers 0 and 1 are valid. The cases below go wrong on either
    // side, with 7 and with -1.
    file.shaders.resize(2);
    EXPECT_EQ(CM_ParseMap("test", Content::WriteMap(file), "").shaders.size(), 2u) << "a lump of 144 bytes";

    MapFile sides = file;
    sides.brushSides[3].shaderNum = 7;
    EXPECT_EQ(LoadMessage(Content::WriteMap(sides)), "CMod_LoadBrushSides: bad shaderNum: 7");
    MapFile brushes = file;
    brushes.brushes[1].shaderNum = -1;
    EXPECT_EQ(LoadMessage(Content::WriteMap(brushes)), "CMod_LoadBrushes: bad shaderNum: -1");
    // The shader number is worded first, as the brushes come before the nodes.
    brushes.nodes.clear();
    EXPECT_EQ(LoadMessage(Content::WriteMap(brushes)), "CMod_LoadBrushes: bad shaderNum: -1");
}

TEST(CollisionMap, GivesBrushesTheBoundsOfTheirAxialSides) {
    Content::MapBuilder builder;
    builder.world.AddBox(SOLID, {{-16, 8, 0}, {32, 40, 96}});
    const cMap_t map = CM_ParseMap("test", builder.Write(), "");
    ASSERT_EQ(map.brushes.size(), 1u);
    EXPECT_EQ(map.brushes[0].bounds.mins, Vec3(-16, 8, 0));
    EXPECT_EQ(map.brushes[0].bounds.maxs, Vec3(32, 40, 96));
    EXPECT_EQ(map.brushes[0].sides.size(), 6u);
    // The model's bounds are one unit wider than the brush's: mins of (-16, 8, 0) become (-17, 7,
    // -1).
    EXPECT_EQ(map.subModels[0].bounds.mins, Vec3(-17, 7, -1));
}

TEST(CollisionMap, SeesEverythingWithoutVisibility) {
    MapFile file = Content::MapBuilder().Build();
    // The number of clusters comes from the highest one that a leaf names: -1, 0 and 5 give 6. Six
    // bits would fit in one byte, but a row is padded to 32. A single row with all bits set is
    // enough, since every cluster sees the same.
    file.leafs.resize(3, file.leafs[0]);
    file.leafs[0].cluster = -1;
    file.leafs[1].cluster = 0;
    file.leafs[2].cluster = 5;
    const cMap_t map = CM_ParseMap("test", Content::WriteMap(file), "");
    EXPECT_FALSE(map.vised);
    EXPECT_EQ(map.visibility.numClusters, 6);
    EXPECT_EQ(map.visibility.clusterBytes, 32);
    EXPECT_EQ(map.visibility.rows, std::vector<uint8_t>(32, 0xFF));
}

TEST(CollisionMap, ReadsTheWorldspawn) {
    struct Case {
        std::string_view entities;
        bool perPoly;
        std::string_view warning;
    };
    // Keys match in any case, but the value must be "1" and the class name must match exactly.
    // Keys are taken in order and a wrong class name ends the reading: in the third case the "1"
    // before it counts and the "0" after it is not reached, while in the fourth the "1" comes too
    // late. A missing closing brace warns but keeps what was read.
    const Case cases[] = {
        {"{\n\"classname\" \"worldspawn\"\n\"PERPOLYCOLLISION\" \"1\"\n}", true, ""},
        {"{\n\"classname\" \"worldspawn\"\n\"perPolyCollision\" \"2\"\n}", false, ""},
        {"{\n\"perPolyCollision\" \"1\"\n\"classname\" \"door\"\n\"perPolyCollision\" \"0\"\n}", true,
         "expected worldspawn, found 'door'"},
        {"{\n\"classname\" \"door\"\n\"perPolyCollision\" \"1\"\n}", false, "expected worldspawn, found 'door'"},
        {"{\n\"classname\" \"Worldspawn\"\n\"perPolyCollision\" \"1\"\n}", false,
         "expected worldspawn, found 'Worldspawn'"},
        {"{\n\"classname\" \"worldspawn\"\n\"perPolyCollision\" \"1\"\n", true,
         "unexpected end of entities string while parsing worldspawn"},
    };
    const Bytes file = SmallMap().Write();
    for (const Case& c : cases) {
        Testing::LogCapture log;
        const cMap_t map = CM_ParseMap("test", file, c.entities);
        EXPECT_EQ(map.perPolyCollision, c.perPoly) << c.entities;
        EXPECT_EQ(CountSurfaces(map, MST_TRIANGLE_SOUP), c.perPoly ? 1 : 0) << c.entities;
        if (!c.warning.empty())
            EXPECT_TRUE(log.Contains(c.warning)) << log.Text();
        else
            EXPECT_FALSE(log.Contains("Warn")) << log.Text();
        // The text is kept as given, even when it was malformed or named the wrong class.
        EXPECT_EQ(map.entityString, c.entities);
    }
}

TEST(CollisionMap, LoadsTheEmptyName) {
    // No file is needed for the empty name: it gives a map of one leaf, one cluster and one area,
    // so any point has a leaf to fall in.
    CM_LoadMap("");
    EXPECT_EQ(cm.leafs.size(), 1u);
    EXPECT_EQ(cm.visibility.numClusters, 1);
    EXPECT_EQ(cm.areas.size(), 1u);
    EXPECT_TRUE(cm.entityString.empty());
    EXPECT_EQ(CM_PointLeaf({0, 0, 0}).cluster, 0);
    CM_ClearMap();
}

/// Damage that the file format allows and the loader must refuse without reading past its tables.
TEST(CollisionMap, RefusesDamagedMaps) {
    const MapFile good = SmallMap().Build();
    // Each change is made to its own copy of the good map, so the damage of one case does not
    // carry over into the next.
    auto damaged = [&](auto change) {
        MapFile file = good;
        change(file);
        return LoadMessage(Content::WriteMap(file));
    };
    // Several values are the first one out of range: a plane number equal to the count of planes,
    // or child -1 - n, which stands for leaf n where the last is n - 1. The 1 << 30 leaf brushes,
    // at 4 bytes each, come to 2^32 bytes, which is 0 in 32 bits. Five sides are too few because
    // the first six give a brush its bounds.
    const std::pair<std::string_view, std::function<void(MapFile&)>> cases[] = {
        {"node cycle", [](MapFile& f) { f.nodes[f.nodes.size() - 1].children[0] = 0; }},
        {"node shared",
         [](MapFile& f) {
             // The added node makes sure that node 1 exists. Both children of the root then lead
             // to it, so it is reached twice although there is no cycle.
             f.nodes.push_back(f.nodes[0]);
             f.nodes[0].children = {1, 1};
         }},
        {"too many areas", [](MapFile& f) { f.leafs[0].area = MAX_MAP_AREAS; }},
        {"plane", [](MapFile& f) { f.nodes[0].planeNum = static_cast<int32_t>(f.planes.size()); }},
        {"child", [](MapFile& f) { f.nodes[0].children[1] = -1 - static_cast<int32_t>(f.leafs.size()); }},
        {"leaf brushes", [](MapFile& f) { f.leafs[0].numLeafBrushes = 1 << 30; }},
        {"leaf surface", [](MapFile& f) { f.leafSurfaces.push_back(-3); }},
        {"side plane", [](MapFile& f) { f.brushSides[0].planeNum = -1; }},
        {"few sides", [](MapFile& f) { f.brushes[0].numSides = 5; }},
        {"model brushes", [](MapFile& f) { f.models[0].firstBrush = 1000; }},
        {"soup vertices", [](MapFile& f) { f.surfaces.back().numVerts = 1000; }},
        {"patch vertices", [](MapFile& f) { f.surfaces[f.surfaces.size() - 2].firstVert = 1 << 30; }},
        {"visibility",
         [](MapFile& f) {
             // Eight clusters with rows of one byte need 8 bytes, and only 7 are there.
             f.visibility = MapVisibility{8, 1, std::vector<uint8_t>(7)};
         }},
    };
    for (const auto& [name, change] : cases)
        EXPECT_NE(damaged(change), "") << name;

    EXPECT_NE(LoadMessage(Bytes(100)), "") << "shorter than the header";
    Bytes outside = Content::WriteMap(good);
    // The length is that of one whole plane, so the size check has nothing to object to, but the
    // last 8 of its 16 bytes lie past the end of the file.
    SetLump(outside, LUMP_PLANES, static_cast<int32_t>(outside.size()) - 8, 16);
    EXPECT_NE(LoadMessage(outside), "");
}

TEST(CollisionMap, RefusesABadTriangleSoupIndexWhenItBuildsSoups) {
    MapFile file = SmallMap().Build();
    // The soup has four vertices, so 3 is the last valid index. The index is looked at only when
    // soups are built: the same bytes load without perPolyCollision and are refused with it.
    file.drawIndexes.back() = 4;
    const Bytes bytes = Content::WriteMap(file);
    EXPECT_EQ(LoadMessage(bytes), "");
    EXPECT_EQ(LoadMessage(bytes, "{\n\"perPolyCollision\" \"1\"\n}"),
              "CMod_LoadSurfaces: Bad index in trisoup surface");
}

TEST(CollisionMap, ReadsItsFilesFromThePaks) {
    const Bytes file = SmallMap().Write();
    const std::string_view override = "{\n\"perPolyCollision\" \"1\"\n}";
    // An .ent file beside the map replaces the map's entities unless it is empty. Both maps use
    // the same .bsp bytes, so any difference between them comes from the .ent file.
    Testing::TestFileSystem files(
        {{"maps/room.bsp", file}, {"maps/room.ent", override}, {"maps/plain.bsp", file}, {"maps/plain.ent", ""}});
    CM_LoadMap("room");
    EXPECT_EQ(cm.entityString, override);
    EXPECT_TRUE(cm.perPolyCollision);
    // Loading over the first map also shows that its perPolyCollision setting does not stay behind
    // in `cm`.
    CM_LoadMap("plain");
    EXPECT_NE(cm.entityString.find("worldspawn"), std::string::npos) << "an empty override leaves the map's own";
    EXPECT_FALSE(cm.perPolyCollision);
    EXPECT_EQ(DropMessage([] { CM_LoadMap("none"); }), "Could not load maps/none.bsp");
    CM_ClearMap();
}
