/*
 * Turns the surfaces of a map file into the renderer's records, which live in hunk memory.
 * SurfaceLoader handles them one at a time: faces, triangle soups and flares are finished at once,
 * while patches are collected as grids on the heap. FinishPatches then joins the grids and creates
 * their meshes, so it must run after the last Load. A surface without anything to draw points to
 * the shared skipData, so its data is never null. The lightmap flags in trWorld must be settled
 * before the loading starts.
 */
#include "engine/renderer/world/load_surfaces.h"

#include <numeric>

#include "common/errors.h"
#include "common/surface_flags.h"
#include "engine/core/log.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/world/hunk_copy.h"
#include "engine/renderer/world/overbright.h"
#include "engine/renderer/world/patch_seams.h"
#include "engine/renderer/world/tr_world.h"

namespace {

/// Of every surface that is never drawn.
surface_t skipData{SF_SKIP};

// The empty member is the tangent frame, which MakeTangentFrames fills for triangle surfaces.
// Alpha is left out of the overbright step.
srfVert_t ConvertVertex(const drawVert_t& in) {
    srfVert_t out{in.xyz, in.st, in.lightmap, in.normal, {}, in.color};
    R_ApplyOverbright(std::span(out.lightColor).first<3>());
    return out;
}

/// The range of some texture coordinates.
struct TextureRange {
    void Add(Vec2 st) {
        low = glm::min(low, st);
        high = glm::max(high, st);
    }
    Vec2 Center() const { return (low + high) * 0.5f; }

    // The range starts inside out, so that the first Add sets both ends.
    Vec2 low{std::numeric_limits<float>::max()};
    Vec2 high{std::numeric_limits<float>::lowest()};
};

Vec2 Rint(Vec2 v) {
    return {std::rint(v.x), std::rint(v.y)};
}

/// Moves each connected piece by whole repeats of its texture towards 0, where half floats are precise.
void RecenterPieces(srfTriangles_t& surface) {
    std::vector<int> parents(surface.verts.size());
    std::iota(parents.begin(), parents.end(), 0);
    auto pieceOf = [&](int vertex) {
        // Climbs to the root, the vertex that is its own parent, and on the way points each
        // visited vertex at its grandparent to shorten later climbs.
        while (parents[vertex] != vertex)
            vertex = parents[vertex] = parents[parents[vertex]];
        return vertex;
    };
    // Triangles are connected when they share a vertex index. Vertices that merely lie at the same
    // place stay in separate pieces.
    for (const srfTriangle_t& triangle : surface.triangles) {
        const int piece = pieceOf(triangle.indexes[0]);
        parents[pieceOf(triangle.indexes[1])] = piece;
        parents[pieceOf(triangle.indexes[2])] = piece;
    }

    std::vector<TextureRange> ranges(parents.size());
    // Each range is kept at its piece's root; the entries of other vertices stay unused.
    for (int i = 0; i < std::ssize(parents); i++)
        ranges[pieceOf(i)].Add(surface.verts[i].st);
    // Whole numbers leave a repeating texture looking the same. A piece from 5 to 6 has its centre
    // at 5.5, so it moves by 5 and ends up between 0 and 1. The whole piece must move alike, or
    // the texture would tear across a triangle.
    for (int i = 0; i < std::ssize(parents); i++)
        surface.verts[i].st -= Rint(ranges[pieceOf(i)].Center() - 0.5f);
}

/// A vertex of several triangles keeps the frame of the last.
void MakeTangentFrames(srfTriangles_t& surface) {
    for (const srfTriangle_t& triangle : surface.triangles) {
        srfVert_t& a = surface.verts[triangle.indexes[0]];
        srfVert_t& b = surface.verts[triangle.indexes[1]];
        srfVert_t& c = surface.verts[triangle.indexes[2]];
        const Tangents tangents = R_CalcTangents(a.xyz, b.xyz, c.xyz, a.st, b.st, c.st);
        // The tangent and binormal come from the triangle, but the normal is the vertex's own,
        // which keeps smooth shading.
        for (srfVert_t* vertex : {&a, &b, &c})
            vertex->qtangent = R_TBNtoQtangents(tangents.tangent, tangents.binormal, vertex->normal);
    }
}

void ReadTriangles(const MapFile& map, const dsurface_t& in, srfTriangles_t& out) {
    const std::span<const drawVert_t> verts = map.Vertices(in);
    out.verts = Hunk_AllocArray<srfVert_t>(std::ssize(verts));
    std::transform(verts.begin(), verts.end(), out.verts.begin(), ConvertVertex);

    const std::span<const int32_t> indexes = map.Indexes(in);
    out.triangles = Hunk_AllocArray<srfTriangle_t>(std::ssize(indexes) / 3);
    // The number of indexes must be a multiple of 3, as the array has room for whole triangles
    // only.
    for (size_t i = 0; i < indexes.size(); i++)
        out.triangles[i / 3].indexes[i % 3] = indexes[i];

    RecenterPieces(out);
    MakeTangentFrames(out);
}

surface_t& ParseFace(const MapFile& map, const dsurface_t& in) {
    // The plane below needs a first vertex.
    if (in.numVerts == 0)
        return skipData;

    auto& face = HunkNew<srfSurfaceFace_t>();
    face.surfaceType = SF_FACE;
    ReadTriangles(map, in, face);

    const Vec3 normal = in.lightmapVecs[2];
    // The normal comes from the file, and the distance is that of the first vertex along it.
    face.plane = cplane_t::Classify({normal, glm::dot(normal, face.verts[0].xyz)});
    Bounds bounds = CLEARED_BOUNDS;
    for (const srfVert_t& vertex : face.verts)
        bounds.Add(vertex.xyz);
    face.SetBounds(bounds);
    return face;
}

surface_t& ParseTriSurf(const MapFile& map, const dsurface_t& in) {
    auto& soup = HunkNew<srfTriangles_t>();
    soup.surfaceType = SF_TRIANGLES;
    ReadTriangles(map, in, soup);

    Bounds bounds = CLEARED_BOUNDS;
    // Only vertices that a triangle uses count towards the bounds; ParseFace counts all of its
    // vertices.
    for (const int32_t index : map.Indexes(in))
        bounds.Add(soup.verts[index].xyz);
    soup.SetBounds(bounds);
    return soup;
}

// A flare has no mesh: its record is made from the lightmap fields alone.
surface_t& ParseFlare(const dsurface_t& in) {
    return HunkNew<srfFlare_t>() = {{SF_FLARE}, in.lightmapOrigin, in.lightmapVecs[2], in.lightmapVecs[0]};
}

/// Nothing if the control points make no whole spans.
std::optional<PatchGrid> ParseMesh(const MapFile& map, const dsurface_t& in) {
    if (std::min(in.patchWidth, in.patchHeight) < 0 || std::max(in.patchWidth, in.patchHeight) > MAX_PATCH_SIZE)
        Sys::Drop("ParseMesh: bad size");
    // A span takes three points and shares its last with the next, so the number must be odd: 5
    // points make 2 spans, while 4 would leave one over.
    auto makesSpans = [](int points) { return points >= 3 && points % 2 == 1; };
    if (!makesSpans(in.patchWidth) || !makesSpans(in.patchHeight))
        return std::nullopt;

    std::vector<srfVert_t> points;
    points.reserve(map.Vertices(in).size());
    TextureRange range;
    for (const drawVert_t& vertex : map.Vertices(in))
        range.Add(points.emplace_back(ConvertVertex(vertex)).st);
    // A patch is one connected piece, so a single shift serves all its points.
    const Vec2 shift = Rint(range.Center());
    for (srfVert_t& point : points)
        point.st -= shift;

    PatchGrid grid = R_CreatePatchGrid(in.patchWidth, in.patchHeight, std::move(points), r_subdivisions.Get());
    // The first two lightmap vectors serve as opposite corners of a box. For (0, 0, 0) and (8, 0,
    // 0) the origin is (4, 0, 0) and the radius 4.
    grid.lodOrigin = (in.lightmapVecs[0] + in.lightmapVecs[1]) * 0.5f;
    grid.lodRadius = glm::length(in.lightmapVecs[0] - grid.lodOrigin);
    return grid;
}

int16_t LightmapNumber(const dsurface_t& in) {
    const bool takesLightmap = in.surfaceType == MST_PLANAR || in.surfaceType == MST_PATCH;
    // R_LoadLightmaps clears both flags when it finds no files, so it must run first for surfaces
    // to get -1 in that case.
    if (!takesLightmap || !(trWorld.worldLightMapping || trWorld.worldDeluxeMapping))
        return -1;

    // The file counts lightmaps and deluxe maps in turn.
    const auto number = static_cast<int16_t>(in.lightmapNum);
    // Number 4 is the third lightmap, after two pairs, and so becomes 2 in trWorld's list.
    // Negative numbers pass unchanged.
    return trWorld.worldDeluxeMapping && number >= 2 ? static_cast<int16_t>(number / 2) : number;
}

// Holds what must last from one surface to the next: the materials already looked up and the
// patches that wait for their neighbours.
class SurfaceLoader {
public:
    explicit SurfaceLoader(const MapFile& map) : map_(map), materials_(map.shaders.size()) {}

    void Load(const dsurface_t& in, bspSurface_t& out) {
        out.shader = Material(in.shaderNum);
        out.lightmapNum = LightmapNumber(in);
        // Shifts the fog numbers up by one, so that -1 in the file becomes 0. The largest int16_t
        // value would not fit after the shift and becomes 0 as well.
        out.fogIndex = static_cast<int16_t>(in.fogNum < INT16_MAX ? in.fogNum + 1 : 0);
        // Stays in place for surfaces that are not drawn and for patches without whole spans.
        // Other patches keep it until FinishPatches.
        out.data = &skipData;

        // Faces and flares come before the test for SURF_NODRAW, so they are built even if their
        // material has that flag.
        if (in.surfaceType == MST_PLANAR)
            out.data = &ParseFace(map_, in);
        else if (in.surfaceType == MST_FLARE)
            out.data = &ParseFlare(in);
        else if (map_.shaders[in.shaderNum].surfaceFlags & SURF_NODRAW)
            return;
        else if (in.surfaceType != MST_PATCH)
            out.data = &ParseTriSurf(map_, in);
        else if (std::optional<PatchGrid> grid = ParseMesh(map_, in))
            AddPatch(std::move(*grid), out);
    }

    /// Patches get their records only once their neighbours are known.
    void FinishPatches() {
        // Joining works on the grids themselves, so the meshes can only be created from them
        // afterwards.
        R_JoinPatches(grids_, r_stitchCurves.Get());
        for (size_t i = 0; i < grids_.size(); i++)
            patches_[i]->data = &R_CreateSurfaceGridMesh(grids_[i]);
    }

private:
    shader_t* Material(int shaderNum) {
        // A reference to the slot, so that the assignments below fill the cache and each material
        // is looked up once.
        shader_t*& material = materials_[shaderNum];
        if (!material) {
            material = R_FindShader(map_.shaders[shaderNum].Name(), shaderType_t::STATIC_3D, REGISTER_DEFAULT);
            // With r_singleShader, everything but the sky gets the default material.
            if (material->defaultShader || (r_singleShader.Get() && !material->isSky))
                material = trMaterials.defaultShader;
        }
        return material;
    }

    // The surface is remembered by address and must not move before FinishPatches; the hunk array
    // in R_LoadSurfaces stays put.
    void AddPatch(PatchGrid grid, bspSurface_t& surface) {
        // A small file can ask for huge grids: what the hunk will refuse must not fill the heap first.
        gridBytes_ += grid.verts.size() * sizeof(srfVert_t);
        if (gridBytes_ > Hunk_MemoryRemaining())
            Sys::Drop("Hunk_Alloc failed on %i", gridBytes_);
        grids_.push_back(std::move(grid));
        patches_.push_back(&surface);
    }

    const MapFile& map_;
    // By the material's number in the map, null until a surface first uses it.
    std::vector<shader_t*> materials_;
    std::vector<PatchGrid> grids_;
    std::vector<bspSurface_t*> patches_; ///< The surface of each grid.
    // The total for all grids so far, since they are all held at the same time.
    int64_t gridBytes_ = 0;
};

} // namespace

std::span<bspSurface_t> R_LoadSurfaces(const MapFile& map) {
    Log::Debug("...loading surfaces");
    const auto surfaces = Hunk_AllocArray<bspSurface_t>(std::ssize(map.surfaces));
    SurfaceLoader loader(map);
    std::array<int, MST_FOLIAGE + 1> counts{};
    for (size_t i = 0; i < surfaces.size(); i++) {
        loader.Load(map.surfaces[i], surfaces[i]);
        // The surface type is used as an index, so it must lie between 0 and MST_FOLIAGE.
        counts[map.surfaces[i].surfaceType]++;
    }
    Log::Debug("...loaded %d faces, %i meshes, %i trisurfs, %i flares %i foliages", counts[MST_PLANAR],
               counts[MST_PATCH], counts[MST_TRIANGLE_SOUP], counts[MST_FLARE], counts[MST_FOLIAGE]);

    loader.FinishPatches();
    return surfaces;
}
