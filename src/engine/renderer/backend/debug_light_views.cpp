/*
 * Shows the lights of the current view as volumes, as the surfaces they interact with, and as
 * scissor rectangles. All three views walk backEnd.viewParms.interactions, where the entries of
 * one light lie next to each other. The first two load a matrix for the space they draw in, then
 * begin and end a debug batch for each item. They leave that space in force, so the caller has to
 * set its own again.
 */
#include <utility>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/debug_overlays.h"
#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/stamps.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/shader.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/surfaces.h"

namespace {

/// The colour of a light's volume. Its markers keep colours of their own, so the volume's goes in the vertices.
Color::Color LightVolumeColor(const trRefLight_t& light) {
    constexpr float ALPHA = 0.2f;
    constexpr Color::Color BY_LOD[] = {Color::Red,    Color::Green,   Color::Blue,
                                       Color::Yellow, Color::Magenta, Color::Cyan};
    // The level picks a colour only while r_showShadowLod is on: 0 is red and 5 is cyan, while -1
    // or 6 falls outside the table and gives grey.
    const int lod = light.shadowLOD;
    Color::Color color = !r_showShadowLod.Get()                 ? Color::Blue
                         : lod >= 0 && lod < std::ssize(BY_LOD) ? BY_LOD[lod]
                                                                : Color::MdGrey;
    color.alpha = ALPHA;
    return color;
}

void AddTriangle(Vec3 a, Vec3 b, Vec3 c, const Color::Color& color) {
    Tess_CheckOverflow(3, 3);
    Tess_AddIndexes(std::array<uint32_t, 3>{0, 1, 2});
    for (Vec3 corner : {a, b, c})
        Tess_AddVertex({corner, Tess_PackColor(Color::ToBytes(color)), QTANGENT_IDENTITY, Vec4(0)});
}

/// Where two neighbouring side planes meet `cap`, going round the sides.
std::array<Vec3, 4> FrustumRing(const std::array<plane_t, FRUSTUM_PLANES>& planes, const plane_t& cap) {
    // Ordered so that each plane is followed by a neighbour, as opposite sides have no corner in
    // common. The corners come out as left-top, top-right, right-bottom and bottom-left. Near and
    // far rings share this order, so corner i of one is joined to corner i of the other.
    constexpr int SIDES[] = {FRUSTUM_LEFT, FRUSTUM_TOP, FRUSTUM_RIGHT, FRUSTUM_BOTTOM};
    std::array<Vec3, 4> ring;
    for (int i = 0; i < 4; i++)
        ring[i] = PlanesGetIntersectionPoint(planes[SIDES[i]], planes[SIDES[(i + 1) % 4]], cap);
    return ring;
}

void AddMarker(Vec3 point, const Color::Color& color) {
    // A zero vector counts as not set, so a point exactly at the origin gets no marker.
    if (point != Vec3(0))
        AddBox(point, 2, color);
}

/// In light space.
void AddProjectedLightVolume(const trRefLight_t& light, const Color::Color& color) {
    const std::array<plane_t, FRUSTUM_PLANES>& planes = light.localFrustum;
    const std::array far = FrustumRing(planes, planes[FRUSTUM_FAR]);
    // With a start point the volume is cut off at the near plane, and four quads join the two
    // rings. Without one the sides run to a single apex, so four triangles do. The far end is
    // closed in both cases, the near ring is not.
    if (light.start != Vec3(0)) {
        const std::array near = FrustumRing(planes, planes[FRUSTUM_NEAR]);
        for (int i = 0; i < 4; i++)
            Tess_AddQuadStampExt2({near[i], far[i], far[(i + 1) % 4], near[(i + 1) % 4]}, color);
    } else {
        // Three planes fix a point, so the bottom plane is not needed.
        const Vec3 apex = PlanesGetIntersectionPoint(planes[FRUSTUM_LEFT], planes[FRUSTUM_RIGHT], planes[FRUSTUM_TOP]);
        for (int i = 0; i < 4; i++)
            AddTriangle(apex, far[i], far[(i + 1) % 4], color);
    }
    Tess_AddQuadStampExt2(far, color);
    AddBox(light.target, 2, Color::Red);
    AddBox(light.right, 2, Color::Green);
    AddBox(light.up, 2, Color::Blue);
    AddMarker(light.start, Color::Yellow);
    AddMarker(light.end, Color::Magenta);
}

} // namespace

void ShowLightTransforms() {
    const trRefLight_t* previous = nullptr;
    for (const interaction_t& interaction : backEnd.viewParms.interactions) {
        // Skips an interaction whose light is the same as the one before: lights A, A, B give two
        // volumes. This works only because a light's interactions are adjacent; a light that came
        // back later would be drawn again.
        if (std::exchange(previous, interaction.light) == interaction.light)
            continue;
        const trRefLight_t& light = *interaction.light;
        backEnd.currentLight = interaction.light;
        backEnd.orientation.transformMatrix = light.transformMatrix;
        // Takes light space to world space and then to eye space, so the volume can be given in
        // the light's own coordinates. It must be loaded before BeginDebugBatch, which binds the
        // program over the current matrices.
        GL_LoadModelViewMatrix(backEnd.viewParms.world.modelViewMatrix * light.transformMatrix);
        BeginDebugBatch(WIREFRAME);
        const Color::Color color = LightVolumeColor(light);
        if (light.rlType == refLightType_t::PROJECTED) {
            AddProjectedLightVolume(light, color);
        } else {
            AddBounds(light.localBounds, color);
            AddMarker(light.center, Color::Yellow);
        }
        Tess_End();
    }
}

void ShowLightInteractions() {
    for (const interaction_t& interaction : backEnd.viewParms.interactions) {
        const trRefEntity_t& entity = *interaction.entity;
        // The world entity is known by its address, so the interaction must point at
        // tr.worldEntity itself and not at a copy.
        if (&entity == &tr.worldEntity)
            UseWorldSpace();
        else
            UseEntitySpace(entity);
        BeginDebugBatch(WIREFRAME);

        const surface_t& surface = *interaction.surface;
        switch (surface.surfaceType) {
        case SF_FACE:
        case SF_GRID:
        case SF_TRIANGLES: {
            // World surfaces are told apart by colour: grey for faces, cyan for grids, magenta for
            // triangles.
            const Color::Color color = surface.surfaceType == SF_FACE   ? Color::MdGrey
                                       : surface.surfaceType == SF_GRID ? Color::Cyan
                                                                        : Color::Magenta;
            const auto& bounded = static_cast<const srfBounded_t&>(surface);
            AddBounds(bounded.bounds, color);
            AddBox(bounded.origin, 1, Color::White);
            break;
        }
        // Uses the bounds of the whole entity, so each such surface of one entity shows the same
        // box.
        case SF_MDV: AddBounds(entity.localBounds, Color::White); break;
        case SF_VBO_MESH: AddBounds(static_cast<const srfBounded_t&>(surface).bounds, Color::White); break;
        default: break;
        }
        Tess_End();
    }
}

void ShowLightScissors() {
    GLShader& program = RB_BindPlainProgram(trImages.whiteImage, Vec4(1));
    GL_State(WIREFRAME);
    GL_Cull(cullType_t::TWO_SIDED);
    GL_PushMatrix();
    // Scissor rectangles are in window pixels, so the projection is replaced for the drawing and
    // restored by GL_PopMatrix.
    GL_LoadProjectionMatrix(RB_ViewportProjection());
    // A light's interactions lie together, so their links lead through the array in order.
    for (const interaction_t& interaction : backEnd.viewParms.interactions) {
        // One less in each direction keeps the outline inside the scissor: x 100 with width 50
        // covers pixels 100 to 149, and the outline runs from 100 to 149.
        Tess_InstantQuad(program, interaction.scissorX, interaction.scissorY, interaction.scissorWidth - 1,
                         interaction.scissorHeight - 1);
    }
    GL_PopMatrix();
}
