// A map file as the server's loader reads it, with triangle-soup collision on for inputs whose first byte is odd, and
// then the questions that a snapshot asks of it. Every facet it keeps must name only planes of its own surface.

#include "engine/server/collision/collision_map.h"
#include "fuzz/harness/fuzz.h"
#include "standin/content/yard/layout.h"
#include "support/core/log_capture.h"

namespace {

// Facets and borders name their planes by index into the surface's own list, so an index is good
// only from 0 up to the size of that list.
void CheckSurface(const cPatchCollide_t& collide) {
    const int planes = static_cast<int>(collide.planes.size());
    for (const cFacet_t& facet : collide.facets) {
        Fuzz::Check(facet.surfacePlane >= 0 && facet.surfacePlane < planes);
        // The count is checked before Borders() is walked.
        Fuzz::Check(facet.numBorders > 0 && facet.numBorders <= MAX_FACET_BORDERS);
        for (cBorder_t border : facet.Borders())
            Fuzz::Check(border.plane >= 0 && border.plane < planes);
    }
}

void AskAsASnapshotDoes() {
    CM_FloodAreaConnections();
    // One bit for each area, eight to a byte.
    std::array<uint8_t, MAX_MAP_AREAS / 8> bits{};
    // The second point lies a billion units out, to ask for a leaf far away from any sensible map.
    for (Vec3 point : {Vec3(0, 0, 64), Vec3(1e9f, -1e9f, 0), Vec3(-300, 200, 10)}) {
        const cLeaf_t& leaf = CM_PointLeaf(point);
        CM_WriteAreaBits(bits, leaf.area);
        CM_ClusterPVS(leaf.cluster).Sees(leaf.cluster);
    }
    // Area 0 is the partner in both calls. A map without areas gives no turns, so it is never
    // named when it does not exist.
    for (int area = 0; area < static_cast<int>(cm.areas.size()); area++) {
        CM_AdjustAreaPortalState(area, 0, true);
        CM_AreasConnected(area, 0);
    }
}

// Puts the byte in front that Run takes off again: 1 turns soup collision on, 0 leaves it off.
Bytes Marked(Bytes file, bool soups) {
    file.insert(file.begin(), std::byte{soups});
    return file;
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    static const bool quiet = (Testing::DiscardLog(), true);
    (void)quiet;
    if (input.empty())
        return;
    // Only the lowest bit counts, so 3 turns soups on and 2 does not. The map itself starts at the
    // second byte.
    const bool soups = std::to_integer<int>(input[0]) & 1;
    cm = CM_ParseMap("fuzz", input.subspan(1), soups ? "{\n\"perPolyCollision\" \"1\"\n}" : "");
    // Each surface takes a whole dsurface_t in the file, so a header cannot claim more of them
    // than the bytes could hold.
    Check(cm.surfaces.size() <= input.size() / sizeof(dsurface_t));
    for (const auto& surface : cm.surfaces) {
        // An entry may be null, and then it has no facets to check.
        if (surface)
            CheckSurface(surface->collide);
    }
    // Has to come before CM_ClearMap, as it reads the map from the global cm.
    AskAsASnapshotDoes();
    CM_ClearMap();
}

std::vector<Bytes> Fuzz::Seeds() {
    Content::MapBuilder small;
    small.world.AddHollowBox("textures/solid", {{-64, -64, 0}, {64, 64, 64}});
    // Nine control points, row by row: corners at height 0, edges at 16 and the middle at 48, so
    // the patch is curved and cannot be kept as one flat face.
    small.world.Add(Content::Patch("textures/solid", 3, 3,
                                   {{-32, -32, 0},
                                    {0, -32, 16},
                                    {32, -32, 0},
                                    {-32, 0, 16},
                                    {0, 0, 48},
                                    {32, 0, 16},
                                    {-32, 32, 0},
                                    {0, 32, 16},
                                    {32, 32, 0}}));
    small.world.Add(Content::Soup("textures/solid", {{0, 0, 8}, {32, 0, 8}, {0, 32, 24}}, {0, 1, 2}));
    // The yard is given with soups off and on, so that both ways through the loader have a full
    // map to start from. The last seed is a map with nothing added.
    return {Marked(Content::Yard::Layout().map.Write(), false), Marked(Content::Yard::Layout().map.Write(), true),
            Marked(small.Write(), true), Marked(Content::LargeMap(20).Write(), true),
            Marked(Content::MapBuilder().Write(), false)};
}
