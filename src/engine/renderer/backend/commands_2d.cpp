/*
 * Turns the 2D drawing commands into batches of vertices in window pixels. Shapes that follow one
 * another with the same material and sidedness collect in one batch, whose position in the command
 * order is kept by drawing it before a scissor or matrix changes. The current colour, the 2D
 * projection flag and the pushed matrix live in backEnd and carry over from one command to the
 * next.
 */
#include <cmath>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/execute.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"

namespace {

// Two triangles that share the diagonal from the top left (0) to the bottom right (2). The numbers
// count from the picture's own first vertex, and the indexes are added before the vertices.
constexpr uint32_t PICTURE_INDEXES[] = {3, 0, 2, 2, 0, 1};

using Corners = std::array<Vec2, 4>;

/// Draws the open batch. What the caller then sets would be lost if the 2D projection came into force after it.
void Flush2D() {
    Tess_End();
    if (!backEnd.projection2D)
        RB_SetGL2D();
}

/// Makes room in a batch of the material, which is the open one if that will do.
void Reserve2D(const shader_t* shader, bool twoSided, size_t vertexes, size_t indexes) {
    // The open batch can be extended only if it was begun for 2D drawing and already holds
    // something.
    const bool open = backEnd.projection2D && backEnd.currentEntity == &backEnd.entity2D && tess.numIndexes > 0;
    if (!open || shader != tess.requestedShader || twoSided != tess.twoSided) {
        Flush2D();
        // Set only after the flush, because the batch being flushed may belong to another entity.
        backEnd.currentEntity = &backEnd.entity2D;
        backEnd.currentLight = nullptr;
        Tess_Begin(Tess_StageIteratorColor, shader, nullptr, false, -1, 0, false);
        tess.twoSided = twoSided;
    }
    Tess_CheckOverflow(static_cast<uint32_t>(vertexes), static_cast<uint32_t>(indexes));
}

void AddVertex(Vec2 position, Vec2 st, const std::array<uint8_t, 4>& color) {
    Tess_AddVertex({Vec3(position, 0), color, QTANGENT_IDENTITY, Vec4(st, 0, 0)});
}

/// Clockwise from the top left.
Corners CornersOf(const StretchPicCommand& pic) {
    return {{{pic.x, pic.y}, {pic.x + pic.w, pic.y}, {pic.x + pic.w, pic.y + pic.h}, {pic.x, pic.y + pic.h}}};
}

void AddPicture(const StretchPicCommand& pic, const Corners& corners, Color::Color32Bit bottomColor) {
    // The upper corners take the current colour and the lower ones the given colour; plain
    // pictures pass the same for both.
    const std::array top = Tess_PackColor(backEnd.color2D);
    const std::array bottom = Tess_PackColor(bottomColor);
    Reserve2D(pic.shader, false, corners.size(), std::size(PICTURE_INDEXES));
    Tess_AddIndexes(PICTURE_INDEXES);
    AddVertex(corners[0], {pic.s1, pic.t1}, top);
    AddVertex(corners[1], {pic.s2, pic.t1}, top);
    AddVertex(corners[2], {pic.s2, pic.t2}, bottom);
    AddVertex(corners[3], {pic.s1, pic.t2}, bottom);
}

void AddPolygonVertices(std::span<const polyVert_t> verts, Vec2 translation) {
    for (const polyVert_t& vert : verts)
        AddVertex(Vec2(vert.xyz) + translation, vert.st, vert.modulate);
}

} // namespace

void RB_Execute(const SetColorCommand& command) {
    GLimp_LogComment("--- SetColorCommand::ExecuteSelf ---\n");
    backEnd.color2D = command.color;
}

void RB_Execute(const StretchPicCommand& command) {
    GLimp_LogComment("--- StretchPicCommand::ExecuteSelf ---\n");
    AddPicture(command, CornersOf(command), backEnd.color2D);
}

void RB_Execute(const RotatedPicCommand& command) {
    const Vec2 center(command.x + command.w / 2, command.y + command.h / 2);
    const float cosine = std::cos(glm::radians(command.angle));
    const float sine = std::sin(glm::radians(command.angle));

    Corners corners = CornersOf(command);
    for (Vec2& corner : corners) {
        const Vec2 offset = corner - center;
        // Turns counterclockwise on the screen, as y points down. At 90 degrees, the top left
        // corner of a 20 by 10 picture at the origin has the offset (-10, -5), which becomes (-5,
        // 10), so the corner moves to (5, 15).
        corner = center + Vec2(offset.x * cosine + offset.y * sine, offset.y * cosine - offset.x * sine);
    }
    AddPicture(command, corners, backEnd.color2D);
}

void RB_Execute(const GradientPicCommand& command) {
    AddPicture(command, CornersOf(command), command.gradientColor);
}

void RB_Execute(const Poly2dCommand& command) {
    // A fan around the first vertex: 5 vertices give 3 triangles and so 9 indexes, 0 1 2, 0 2 3
    // and 0 3 4.
    Reserve2D(command.shader, false, command.verts.size(), 3 * (command.verts.size() - 2));
    for (uint32_t i = 2; i < command.verts.size(); i++)
        Tess_AddIndexes(std::array{0u, i - 1, i});
    AddPolygonVertices(command.verts, Vec2(0));
}

void RB_Execute(const Poly2dIndexedCommand& command) {
    Reserve2D(command.shader, true, command.verts.size(), command.indexes.size());
    Tess_AddIndexes(command.indexes);
    // The translation is added to the vertices rather than to the matrix, so shapes with different
    // translations can share a batch.
    AddPolygonVertices(command.verts, Vec2(command.translateX, command.translateY));
}

void RB_Execute(const ScissorSetCommand& command) {
    // Waiting pictures must still be cut by the old rectangle, and entering 2D sets the scissor to
    // the whole window, which would undo this one if it came later.
    Flush2D();
    GL_Scissor(command.x, command.y, command.w, command.h);
}

void RB_Execute(const SetMatrixTransformCommand& command) {
    // Waiting pictures still need the old matrix, and entering 2D loads the identity, so both come
    // before the new matrix.
    Flush2D();
    // Pushed once only: a second transform replaces the first, and a single pop then brings back
    // the matrix from before both.
    if (!backEnd.pushed)
        GL_PushMatrix();
    backEnd.pushed = true;
    GL_LoadModelViewMatrix(command.matrix);
}

void RB_Execute(const ResetMatrixTransformCommand&) {
    // Without a transform in force this does nothing, and the open batch can go on growing.
    if (std::exchange(backEnd.pushed, false)) {
        Tess_End();
        GL_PopMatrix();
    }
}
