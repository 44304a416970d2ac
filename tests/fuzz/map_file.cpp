// The checks of a map file, for both of its readers, and what the loaders then rely on.

#include "common/map_file.h"
#include "fuzz/harness/fuzz.h"
#include "standin/content/map_builder.h"

namespace {

// Expects a map that MapFile::Read accepted for the same use, since what must hold depends on that
// use.
void Examine(const MapFile& map, MapUse use) {
    for (const dsurface_t& surface : map.surfaces) {
        Fuzz::Check(surface.fogNum >= -1 && surface.fogNum < std::ssize(map.fogs));
        // For collision only patches and triangle soups go on to the checks below, so a surface of
        // another type may keep a bad shaderNum there. For drawing everything but a flare goes on.
        const bool drawn =
            use == MapUse::DRAWING || surface.surfaceType == MST_PATCH || surface.surfaceType == MST_TRIANGLE_SOUP;
        if (!drawn || surface.surfaceType == MST_FLARE)
            continue;
        Fuzz::Check(surface.shaderNum >= 0 && surface.shaderNum < std::ssize(map.shaders));
        if (surface.surfaceType != MST_PATCH) {
            // A negative count gives an empty range.
            Fuzz::Check(std::ssize(map.Vertices(surface)) == std::max(surface.numVerts, 0));
            // Indexes are cut to whole triangles: a count of 7 gives 7 / 3 * 3 = 6.
            Fuzz::Check(std::ssize(map.Indexes(surface)) == std::max(surface.numIndexes, 0) / 3 * 3);
        }
    }
    for (const dleaf_t& leaf : map.leafs) {
        Fuzz::Check(std::ssize(map.Surfaces(leaf)) == std::max(leaf.numLeafSurfaces, 0));
        Fuzz::Check(leaf.cluster >= -1 && leaf.cluster < map.numLeafClusters);
    }
    for (int32_t surface : map.leafSurfaces)
        Fuzz::Check(surface >= 0 && surface < std::ssize(map.surfaces));
    for (const dfog_t& fog : map.fogs) {
        // A brushNum of -1 is skipped. Others go through at(), which throws for a number outside
        // the list instead of reading past it.
        if (fog.brushNum != -1)
            static_cast<void>(map.BrushBounds(map.brushes.at(fog.brushNum)));
        static_cast<void>(map.FogSurface(fog));
    }
    if (map.visibility) {
        // Runs from -1 to numClusters inclusive, so Row and Sees are also asked about a cluster
        // just outside either end. The answers are dropped: what counts is that the calls return.
        for (int cluster = -1; cluster <= map.visibility->numClusters; cluster++)
            static_cast<void>(map.visibility->Row(cluster).Sees(cluster));
    }
    Fuzz::Check(!map.nodes.empty() && !map.leafs.empty() && !map.models.empty());
    static_cast<void>(map.LeafAt(Vec3(0)));
    static_cast<void>(Worldspawn(map.entities));
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    for (MapUse use : {MapUse::DRAWING, MapUse::COLLISION}) {
        // Each use reads the input afresh, and one may accept what the other refuses. A refusal
        // must come with a description.
        if (Result<MapFile, MapFault> map = MapFile::Read(input, use))
            Examine(*map, use);
        else
            Check(!map.Error().Describe().empty());
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    Content::MapBuilder map;
    map.world.AddHollowBox("textures/wall", {{-128, -64, 0}, {128, 64, 96}});
    // Nine control points in three rows of three. The middle point of each row is 8 higher than
    // its neighbours, which curves the patch.
    map.world.Add(Content::Patch("textures/arch", 3, 3,
                                 {{-16, 0, 0},
                                  {0, 0, 8},
                                  {16, 0, 0},
                                  {-16, 0, 16},
                                  {0, 0, 24},
                                  {16, 0, 16},
                                  {-16, 0, 32},
                                  {0, 0, 40},
                                  {16, 0, 32}}));
    map.world.Add(Content::Soup("textures/rock", {{0, 0, 8}, {16, 0, 8}, {0, 16, 8}}, {0, 1, 2}));
    map.models.emplace_back().AddBox("textures/door", {{-8, -8, 0}, {8, 8, 64}});
    map.fogs.push_back({"textures/fog", Bounds{{-120, -56, 0}, {-96, 56, 32}}});
    map.fogs.push_back({"textures/haze"});
    // The two rooms meet at x = 0 and together fill the hollow box.
    map.rooms = {{{{-128, -64, 0}, {0, 64, 96}}, 0}, {{{0, -64, 0}, {128, 64, 96}}, 1}};
    map.sees = [](int, int) { return true; };
    map.gridLight = [](Vec3) { return dgridpoint_t{{40, 40, 40}, {80, 80, 80}, {10, 20}}; };
    map.AddLightmap(200, 100, 50);
    return {map.Write(), Content::MapBuilder().Write()};
}
