/*
 * Rebuilds a batch of quads so that they face the viewer, reading the CPU arrays and writing to
 * wherever the batch is mapped next. The entry point saves the counts, empties the batch, maps the
 * buffers, checks that the counts describe whole quads and then picks one of two methods. One
 * method sends a new square per quad through the stamp code, while the other writes the turned
 * vertices and the indexes itself. View axes are first brought into the entity's frame, since the
 * vertices are still in that frame.
 */
#include "engine/renderer/backend/autosprite.h"

#include <algorithm>
#include <cmath>

#include "engine/core/cvar.h"
#include "engine/core/log.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stamps.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/tr.h"

namespace {

// Read only for the world's quads; those of other entities turn by the view direction whatever it
// says.
Cvar::Range<Cvar::Cvar<int>> r_autosprite2Style(
    "r_autosprite2Style", "display autosprite2 surfaces facing (0) in view direction or (1) toward viewer", Cvar::NONE,
    1, 0, 1);

/// One side of a triangle.
struct TriSide {
    Vec3 start;
    // Enough for sorting the sides; the one root that is needed is taken later, for the short
    // side.
    float lengthSquared;
    Vec3 direction; ///< To the next corner.
};

/// A view axis in the current entity's frame.
Vec3 InEntityFrame(Vec3 viewAxis) {
    if (backEnd.currentEntity == &tr.worldEntity)
        return viewAxis;
    // The dot products apply the transposed axes. If these have a length other than 1, the result
    // is scaled by it too, which the sprite radius has to make up for.
    const Axis& axis = backEnd.orientation.axis;
    return {glm::dot(viewAxis, axis[0]), glm::dot(viewAxis, axis[1]), glm::dot(viewAxis, axis[2])};
}

// A zero vector comes back unchanged, as dividing by its length would give NaN.
Vec3 NormalizedOrZero(Vec3 v) {
    const float length = glm::length(v);
    return length > 0 ? v / length : v;
}

/// Each quad becomes a square of the same size that faces the view plane.
void TurnToSprites(std::span<const tessVertex_t> quads) {
    const Vec3 left = InEntityFrame(backEnd.viewParms.orientation.axis[1]);
    const Vec3 up = InEntityFrame(backEnd.viewParms.orientation.axis[2]);
    // One over the root of two, which turns half a diagonal into half a side: a square of side 10
    // has its corners 7.07 from the centre, and 7.07 * 0.7071 is 5.
    float radiusFactor = 0.70710677f;
    if (backEnd.currentEntity && backEnd.currentEntity->e.nonNormalizedAxes) {
        // Cancels the scale that InEntityFrame put into left and up; a zero axis leaves the factor
        // alone.
        if (const float scale = glm::length(backEnd.currentEntity->e.axis[0]); scale != 0)
            radiusFactor /= scale;
    }

    for (size_t first = 0; first < quads.size(); first += 4) {
        Vec3 centre(0);
        for (size_t i = first; i < first + 4; i++)
            centre += quads[i].position * 0.25f;
        const float radius = glm::length(quads[first].position - centre) * radiusFactor;
        // An odd number of mirrors reverses the winding, and negating one axis reverses it back.
        const Vec3 spriteLeft = left * (backEnd.viewParms.mirrorCount & 1 ? -radius : radius);
        // The first vertex's colour serves the whole sprite, as bytes from 0 to 255 brought to the
        // range 0 to 1.
        const auto& bytes = quads[first].color;
        const Color::Color color(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f);
        Tess_AddQuadStampExt(centre, spriteLeft, up * radius, color);
    }
}

/// Each quad keeps its long axis, and turns about it to face the viewer.
void TurnAboutAxes(std::span<const tessVertex_t> quads, std::span<const uint32_t> indexes) {
    tess.numVertexes = quads.size();
    tess.numIndexes = indexes.size();
    // After mapping, the target may be the CPU array itself, which must not be copied onto itself.
    if (tess.indexArray != indexes.data())
        std::copy(indexes.begin(), indexes.end(), tess.indexArray);

    const bool world = backEnd.currentEntity == &tr.worldEntity;
    const orientationr_t& eye = backEnd.viewParms.orientation;
    for (size_t quad = 0; quad < quads.size() / 4; quad++) {
        // The sides of the quad's first triangle, so the indexes must come quad by quad, six for
        // each four vertices. Sorted, they are the short side, the long side and the diagonal: a
        // quad of 2 by 10 gives the squares 4, 100 and 104.
        std::array<TriSide, 3> sides;
        for (int corner = 0; corner < 3; corner++) {
            const Vec3 from = quads[indexes[6 * quad + corner]].position;
            const Vec3 to = quads[indexes[6 * quad + (corner + 1) % 3]].position;
            sides[corner] = {from, glm::dot(to - from, to - from), to - from};
        }
        std::sort(sides.begin(), sides.end(),
                  [](const TriSide& a, const TriSide& b) { return a.lengthSquared < b.lengthSquared; });
        const TriSide &across = sides[0], &along = sides[1], &diagonal = sides[2];

        const Vec3 width = NormalizedOrZero(across.direction);
        Vec3 facing = InEntityFrame(eye.axis[0]);
        // The middle of the diagonal is the middle of the quad. The eye's origin is in world
        // space, so this is done only where the vertices are too.
        if (world && r_autosprite2Style.Get())
            facing = NormalizedOrZero(diagonal.start + 0.5f * diagonal.direction - eye.origin);
        // At right angles to both the long axis and the line of sight. Seen exactly along its long
        // axis, the quad gets a zero vector here and shrinks to a line.
        const Vec3 newWidth = NormalizedOrZero(glm::cross(along.direction, facing));
        // Where the middle of the short side lies along the width: a side from 3 to 5 gives 3 + 1
        // = 4, and its ends then have the offsets -1 and 1.
        const float centre = glm::dot(across.start, width) + 0.5f * std::sqrt(across.lengthSquared);

        qtangent_t frame{};
        if (!tess.skipTangents) {
            Vec3 normal = NormalizedOrZero(glm::cross(newWidth, along.direction));
            // The normal has to point against the line of sight, towards the viewer.
            if (glm::dot(facing, normal) > 0)
                normal = -normal;
            frame = R_TBNtoQtangents(Vec3(0), Vec3(0), normal);
        }
        for (size_t i = 4 * quad; i < 4 * quad + 4; i++) {
            tessVertex_t vertex = quads[i];
            const float offset = glm::dot(vertex.position, width) - centre;
            // Swaps the part of the position that lies along the old width for the same distance
            // along the new one; the place along the long axis stays.
            vertex.position += offset * (newWidth - width);
            if (!tess.skipTangents)
                vertex.qtangent = frame;
            tess.vertexArray[i] = vertex;
        }
    }
}

} // namespace

void Tess_AutospriteDeform(int mode) {
    const std::span<const tessVertex_t> cpuVertexes = Tess_CPUVertexArray();
    // Checked before the batch is touched, so this return leaves it as it was.
    if (tess.vertexArray != cpuVertexes.data()) {
        Log::Warn("Tess_AutospriteDeform: CPU vertex buffer not active");
        return;
    }
    // Saved here because the batch is emptied before its buffers are mapped.
    const uint32_t numVertexes = tess.numVertexes, numIndexes = tess.numIndexes;
    tess.vertexSkinning = tess.vertexAnimation = false;
    tess.multiDrawPrimitives = 0;
    tess.numIndexes = tess.numVertexes = 0;
    tess.vertexArray = nullptr;
    tess.indexArray = nullptr;
    Tess_MapVBOs(false);

    // The counts are already zero, so returning from here or from the next check leaves an empty
    // batch.
    if (numVertexes % 4 != 0) {
        Log::Warn("Autosprite shader %s had odd vertex count", tess.surfaceShader->name);
        return;
    }
    // Two triangles per quad: 8 vertices need exactly 12 indexes.
    if (numIndexes != numVertexes / 4 * 6) {
        Log::Warn("Autosprite shader %s had odd index count", tess.surfaceShader->name);
        return;
    }
    // Each quad is read before its place is written, so the arrays may be the same memory.
    const auto quads = cpuVertexes.first(numVertexes);
    if (mode == 1)
        TurnToSprites(quads);
    else
        TurnAboutAxes(quads, Tess_CPUIndexArray().first(numIndexes));
}
