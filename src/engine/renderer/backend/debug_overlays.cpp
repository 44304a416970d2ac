/*
 * Gives the debug overlays their common batch setup, spaces and shapes. A caller first chooses a
 * space, which loads the model-view matrix, then begins a batch, adds shapes and ends it with
 * Tess_End. The choice of space is kept in backEnd, so it lasts until another is made.
 */
#include "engine/renderer/backend/debug_overlays.h"

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/stamps.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/orientation.h"
#include "engine/renderer/scene/tr.h"

void BeginDebugBatch(uint32_t stateBits) {
    RB_BindPlainProgram(trImages.whiteImage, std::nullopt);
    GL_State(stateBits);
    GL_Cull(cullType_t::TWO_SIDED);
    Tess_Begin(Tess_StageIteratorDebug, nullptr, nullptr, true, -1, 0, false);
}

void UseWorldSpace() {
    backEnd.currentEntity = &tr.worldEntity;
    backEnd.orientation = backEnd.viewParms.world;
    GL_LoadModelViewMatrix(backEnd.orientation.modelViewMatrix);
}

void UseEntitySpace(const trRefEntity_t& entity) {
    // Only the address is kept, so the entity must outlive its use as the current one.
    backEnd.currentEntity = &entity;
    backEnd.orientation = R_RotateEntityForViewParms(entity, backEnd.viewParms);
    GL_LoadModelViewMatrix(backEnd.orientation.modelViewMatrix);
}

void AddBox(Vec3 centre, float halfSize, const Color::Color& color) {
    Tess_AddCube(centre, Vec3(-halfSize), Vec3(halfSize), color);
}

void AddBounds(const Bounds& bounds, const Color::Color& color) {
    // With the centre at zero, the corners are the bounds themselves.
    Tess_AddCube(Vec3(0), bounds.mins, bounds.maxs, color);
}

void AddArrow(Vec3 from, Vec3 axis, float along, float off, Vec3 to, const Color::Color& fromColor,
              const Color::Color& toColor) {
    // `axis` must have unit length, or `along` and `off` would be scaled by it.
    const Vec3 side = PerpendicularVector(axis);
    const Vec3 other = glm::cross(axis, side);
    std::array<Vec3, 3> base;
    for (int i = 0; i < 3; i++) {
        // The base corners stand at 0, 120 and 240 degrees. From the origin along +z, with `along`
        // 2 and `off` 1, they lie at height 2, one unit from the axis.
        const float angle = glm::radians(120.0f * i);
        base[i] = from + axis * along + (side * std::cos(angle) + other * std::sin(angle)) * off;
    }
    Tess_AddTetrahedron({base[0], base[1], base[2], from}, fromColor);
    Tess_AddTetrahedron({base[0], base[1], base[2], to}, toColor);
}
