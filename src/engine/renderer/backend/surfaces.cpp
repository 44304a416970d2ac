// What each kind of surface puts into the batch.

#include <cmath>

#include "engine/core/log.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/flares.h"
#include "engine/renderer/backend/model_surfaces.h"
#include "engine/renderer/backend/stamps.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/backend/view.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/draw_surface.h"
#include "engine/renderer/world/surfaces.h"

namespace {

/// The sums of the tangent frames of a polygon's vertices, which belong to the thread that runs the list.
struct PolygonScratch {
    std::array<Vec3, SHADER_MAX_VERTEXES> tangents;
    std::array<Vec3, SHADER_MAX_VERTEXES> binormals;
    std::array<Vec3, SHADER_MAX_VERTEXES> normals;
};

// Holds values only during one call of AddPolygonWithTangents. Tess_CheckOverflow has by then
// refused a polygon of SHADER_MAX_VERTEXES or more, so its vertices fit.
PolygonScratch polygonScratch;

// Reached through each table entry that has no function of its own, and for types outside the
// table. It adds nothing to the batch.
void Tess_SurfaceBad(const surface_t&) {
    GLimp_LogComment("--- Tess_SurfaceBad ---\n");
    Log::Notice("Bad surface tesselated.");
}

void Tess_SurfaceSkip(const surface_t&) {}

/// A world surface: a range of the static buffers if the setting allows it, else copied vertex by vertex.
void WorldSurface(const srfTriangles_t& surface, const IntSetting& useBuffers) {
    const int numIndexes = 3 * static_cast<int>(surface.triangles.size());
    // Tess_SurfaceVBO returns false for a missing buffer before it touches the batch, so the copy
    // below can still follow.
    if (useBuffers.Get() && Tess_SurfaceVBO(surface.vbo, surface.ibo, numIndexes, surface.firstIndex))
        return;
    Tess_SurfaceVertsAndTris(surface.verts, surface.triangles);
}

// The cast relies on rb_surfaceTable, which calls this for SF_FACE alone. The other casts from
// surface_t rest on their entries in the same way.
void Tess_SurfaceFace(const surface_t& surface) {
    GLimp_LogComment("--- Tess_SurfaceFace ---\n");
    WorldSurface(static_cast<const srfSurfaceFace_t&>(surface), r_vboFaces);
}

void Tess_SurfaceGrid(const surface_t& surface) {
    GLimp_LogComment("--- Tess_SurfaceGrid ---\n");
    WorldSurface(static_cast<const srfGridMesh_t&>(surface), r_vboCurves);
}

void Tess_SurfaceTriangles(const surface_t& surface) {
    GLimp_LogComment("--- Tess_SurfaceTriangles ---\n");
    WorldSurface(static_cast<const srfTriangles_t&>(surface), r_vboTriangles);
}

void Tess_SurfaceVBOMesh(const surface_t& surface) {
    GLimp_LogComment("--- Tess_SurfaceVBOMesh ---\n");
    const auto& mesh = static_cast<const srfVBOMesh_t&>(surface);
    // The result is ignored: a mesh that lacks either buffer adds nothing, as there is no copying
    // path here.
    Tess_SurfaceVBO(mesh.vbo, mesh.ibo, mesh.numIndexes, mesh.firstIndex);
}

// The light map coordinates are zero. The identity frame is a placeholder, which
// AddPolygonWithTangents replaces.
tessVertex_t PolygonVertex(const polyVert_t& vert) {
    return {.position = vert.xyz, .color = vert.modulate, .qtangent = QTANGENT_IDENTITY, .texCoords = {vert.st, 0, 0}};
}

/// Each vertex gets the mean frame of the fan's triangles that it is a corner of.
void AddPolygonWithTangents(std::span<const polyVert_t> verts) {
    PolygonScratch& sums = polygonScratch;
    const size_t n = verts.size();
    // Only the first n entries are cleared, since an earlier polygon may have left sums there and
    // no others are used.
    std::fill_n(sums.tangents.begin(), n, Vec3(0));
    std::fill_n(sums.binormals.begin(), n, Vec3(0));
    std::fill_n(sums.normals.begin(), n, Vec3(0));

    for (size_t k = 2; k < n; k++) {
        const polyVert_t &a = verts[0], &b = verts[k - 1], &c = verts[k];
        // The normal points to the side from which a, b, c run clockwise: with b - a = (0, 1, 0)
        // and c - a = (1, 0, 0) it is (0, 0, 1). A triangle without area keeps a zero normal, as
        // normalizing it would divide by zero.
        Vec3 normal = glm::cross(c.xyz - a.xyz, b.xyz - a.xyz);
        if (glm::dot(normal, normal) != 0)
            normal = glm::normalize(normal);
        const Tangents frame = R_CalcTangents(a.xyz, b.xyz, c.xyz, a.st, b.st, c.st);
        // Vertex 0 is in each triangle. With four vertices the triangles are 0 1 2 and 0 2 3, so
        // corners 0 and 2 sum two frames and corners 1 and 3 have one.
        for (size_t corner : {size_t{0}, k - 1, k}) {
            sums.tangents[corner] += frame.tangent;
            sums.binormals[corner] += frame.binormal;
            sums.normals[corner] += normal;
        }
    }
    for (size_t i = 0; i < n; i++) {
        tessVertex_t vertex = PolygonVertex(verts[i]);
        // Opposite normals can cancel out, so the sum needs its own test for zero.
        const Vec3 normal = glm::dot(sums.normals[i], sums.normals[i]) != 0 ? glm::normalize(sums.normals[i]) : Vec3(0);
        vertex.qtangent = R_TBNtoQtangents(sums.tangents[i], sums.binormals[i], normal);
        // The vertex is built in a local and stored whole, because the array may be mapped memory
        // that must not be read. The caller raises numVertexes afterwards.
        tess.vertexArray[tess.numVertexes + i] = vertex;
    }
}

/// A fan around its first vertex. One of fewer than three vertices has no triangle, and adds nothing.
void Tess_SurfacePolychain(const surface_t& surface) {
    GLimp_LogComment("--- Tess_SurfacePolychain ---\n");
    const auto& poly = static_cast<const srfPoly_t&>(surface);
    if (poly.numVerts < 3)
        return;
    const auto verts = std::span(poly.verts, poly.numVerts);
    const uint32_t n = verts.size();
    // A fan of n vertices has n - 2 triangles: five vertices need 3 * 5 - 6 = 9 indexes. This
    // comes before the arrays and counts are used, since it may draw the batch, map other memory
    // and start again from zero.
    Tess_CheckOverflow(n, 3 * n - 6);

    uint32_t* indexes = tess.indexArray + tess.numIndexes;
    for (uint32_t k = 2; k < n; k++) {
        *indexes++ = tess.numVertexes;
        *indexes++ = tess.numVertexes + k - 1;
        *indexes++ = tess.numVertexes + k;
    }
    // Here the tangent frame and the light map coordinates stay unwritten, so they hold nothing
    // meaningful in a batch begun with skipTangents.
    if (tess.skipTangents) {
        for (uint32_t i = 0; i < n; i++) {
            tessVertex_t& vertex = tess.vertexArray[tess.numVertexes + i];
            vertex.position = verts[i].xyz;
            vertex.color = verts[i].modulate;
            vertex.texCoords.x = verts[i].st.x;
            vertex.texCoords.y = verts[i].st.y;
        }
    } else {
        AddPolygonWithTangents(verts);
    }
    // The counts rise last, as the indexes and both ways of writing vertices start from the old
    // numVertexes.
    tess.numIndexes += 3 * n - 6;
    tess.numVertexes += n;
}

// Rodrigues' rotation formula. The axis must have unit length. Turning (1, 0, 0) by 90 degrees
// about (0, 0, 1) gives (0, 1, 0).
Vec3 RotateAbout(Vec3 vector, Vec3 axis, float degrees) {
    const float angle = static_cast<float>(degrees * 0.017453292519943295);
    const float c = std::cos(angle), s = std::sin(angle);
    return vector * c + glm::cross(axis, vector) * s + axis * glm::dot(axis, vector) * (1 - c);
}

void AddSprite(const refEntity_t& e) {
    GLimp_LogComment("--- Tess_SurfaceSprite ---\n");
    if (tess.surfaceShader->autoSpriteMode != 0) {
        Log::Warn("RT_SPRITE entity should NOT configure its shader (%s) as autosprite", tess.surfaceShader->name);
    }
    const orientationr_t& eye = backEnd.viewParms.orientation;
    const Vec3 toSprite = e.origin - eye.origin;
    const float distance = glm::length(toSprite);
    // A sprite at the eye has no direction to face, and the division by distance below would blow
    // up.
    if (distance < 0.0001f)
        return;

    const bool viewAligned = tess.surfaceShader->registerFlags & REGISTER_VIEW_ALIGNED_SPRITE;
    // View-aligned sprites all share the eye's forward axis, while the others each turn towards
    // the eye's position.
    const Vec3 facing = viewAligned ? eye.axis[0] : toSprite / distance;
    Vec3 left = glm::cross(eye.axis[2], facing);
    const float leftLength = glm::length(left);
    // The cross product vanishes when the sprite lies straight along the eye's axis[2]; a fixed
    // direction then stands in for it.
    left = leftLength < 0.0001f ? Vec3(1, 0, 0) : left / leftLength;
    if (e.rotation != 0)
        left = RotateAbout(left, facing, e.rotation);

    // Taken from left while that is still of unit length; after the scaling below, up would grow
    // with the square of the radius.
    Vec3 up = glm::cross(facing, left) * e.radius;
    left *= e.radius;
    // Negating left alone reverses the winding of the quad, to match a view that is mirrored. It
    // comes after up is derived, which would otherwise flip too.
    if (backEnd.viewParms.isMirror)
        left = -left;
    const Color::Color color(e.shaderRGBA[0] / 255.0f, e.shaderRGBA[1] / 255.0f, e.shaderRGBA[2] / 255.0f,
                             e.shaderRGBA[3] / 255.0f);
    Tess_AddQuadStampExt(e.origin, left, up, color);
}

/// The current entity itself: drawn if it is a sprite.
void Tess_SurfaceEntity(const surface_t&) {
    GLimp_LogComment("--- Tess_SurfaceEntity ---\n");
    if (backEnd.currentEntity && backEnd.currentEntity->e.reType == RT_SPRITE)
        AddSprite(backEnd.currentEntity->e);
}

using SurfaceFunction = void (*)(const surface_t&);

void Tess_SurfaceOfModel(const surface_t& surface) {
    Tess_SurfaceModel(surface);
}

/// By surfaceType_t.
constexpr std::array<SurfaceFunction, SF_NUM_SURFACE_TYPES> rb_surfaceTable = [] {
    std::array<SurfaceFunction, SF_NUM_SURFACE_TYPES> table{};
    // Filled first, so that a type without an entry below, SF_BAD among them, logs a notice
    // instead of calling a null pointer.
    table.fill(Tess_SurfaceBad);
    table[SF_SKIP] = Tess_SurfaceSkip;
    table[SF_FACE] = Tess_SurfaceFace;
    table[SF_GRID] = Tess_SurfaceGrid;
    table[SF_TRIANGLES] = Tess_SurfaceTriangles;
    table[SF_POLY] = Tess_SurfacePolychain;
    table[SF_FLARE] = Tess_SurfaceFlare;
    table[SF_ENTITY] = Tess_SurfaceEntity;
    table[SF_VBO_MESH] = Tess_SurfaceVBOMesh;
    for (const surfaceType_t type : {SF_MDV, SF_MD5, SF_IQM, SF_VBO_MD5MESH, SF_VBO_MDVMESH})
        table[type] = Tess_SurfaceOfModel;
    return table;
}();

} // namespace

void Tess_Surface(const surface_t& surface) {
    const auto type = static_cast<size_t>(surface.surfaceType);
    // One comparison covers both ends of the range, as a negative type would turn into a huge
    // size_t.
    rb_surfaceTable[type < rb_surfaceTable.size() ? type : size_t{SF_BAD}](surface);
}
