#include "engine/renderer/backend/debug_views.h"

#include <glm/ext/matrix_clip_space.hpp>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/stamps.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/shader.h"
#include "engine/renderer/model/registry.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/orientation.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/light_grid.h"
#include "engine/renderer/world/surfaces.h"
#include "engine/renderer/world/tr_world.h"

namespace {

/// Wireframe, seen through walls.
constexpr uint32_t WIREFRAME = STATE_POLYMODE_LINE | STATE_DEPTHTEST_DISABLE;

constexpr float LIGHT_GRID_REACH = 1024;

/// Binds the plain program over the current matrices, with the vertex colours or one colour, and begins a batch.
void BeginDebugBatch(std::optional<Vec4> color, uint32_t stateBits) {
    RB_BindPlainProgram(trImages.whiteImage, color);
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
    backEnd.currentEntity = &entity;
    backEnd.orientation = R_RotateEntityForViewParms(entity, backEnd.viewParms);
    GL_LoadModelViewMatrix(backEnd.orientation.modelViewMatrix);
}

void AddBox(Vec3 centre, float halfSize, const Color::Color& color) {
    Tess_AddCube(centre, Vec3(-halfSize), Vec3(halfSize), color);
}

void AddBounds(const Bounds& bounds, const Color::Color& color) {
    Tess_AddCube(Vec3(0), bounds.mins, bounds.maxs, color);
}

Color::Color Opaque(Vec3 rgb) {
    const Vec3 clamped = glm::clamp(rgb, Vec3(0), Vec3(1));
    return {clamped.r, clamped.g, clamped.b, 1};
}

/// Two tetrahedra on one triangle around `axis`, `along` from `from` and `off` away from the axis: one with its apex
/// at `from`, one at `to`.
void AddArrow(Vec3 from, Vec3 axis, float along, float off, Vec3 to, const Color::Color& fromColor,
              const Color::Color& toColor) {
    const Vec3 side = PerpendicularVector(axis);
    const Vec3 other = glm::cross(axis, side);
    std::array<Vec3, 3> base;
    for (int i = 0; i < 3; i++) {
        const float angle = glm::radians(120.0f * i);
        base[i] = from + axis * along + (side * std::cos(angle) + other * std::sin(angle)) * off;
    }
    Tess_AddTetrahedron({base[0], base[1], base[2], from}, fromColor);
    Tess_AddTetrahedron({base[0], base[1], base[2], to}, toColor);
}

bool IsMainView() {
    return backEnd.viewParms.portalLevel == 0;
}

/// The colour of a light's volume. Its markers keep colours of their own, so the volume's goes in the vertices.
Color::Color LightVolumeColor(const trRefLight_t& light) {
    constexpr float ALPHA = 0.2f;
    constexpr Color::Color BY_LOD[] = {Color::Red,    Color::Green,   Color::Blue,
                                       Color::Yellow, Color::Magenta, Color::Cyan};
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
    constexpr int SIDES[] = {FRUSTUM_LEFT, FRUSTUM_TOP, FRUSTUM_RIGHT, FRUSTUM_BOTTOM};
    std::array<Vec3, 4> ring;
    for (int i = 0; i < 4; i++)
        ring[i] = PlanesGetIntersectionPoint(planes[SIDES[i]], planes[SIDES[(i + 1) % 4]], cap);
    return ring;
}

void AddMarker(Vec3 point, const Color::Color& color) {
    if (point != Vec3(0))
        AddBox(point, 2, color);
}

/// In light space.
void AddProjectedLightVolume(const trRefLight_t& light, const Color::Color& color) {
    const std::array<plane_t, FRUSTUM_PLANES>& planes = light.localFrustum;
    const std::array far = FrustumRing(planes, planes[FRUSTUM_FAR]);
    if (light.start != Vec3(0)) {
        const std::array near = FrustumRing(planes, planes[FRUSTUM_NEAR]);
        for (int i = 0; i < 4; i++)
            Tess_AddQuadStampExt2({near[i], far[i], far[(i + 1) % 4], near[(i + 1) % 4]}, color);
    } else {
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

void ShowLightTransforms() {
    const trRefLight_t* previous = nullptr;
    for (const interaction_t& interaction : backEnd.viewParms.interactions) {
        if (std::exchange(previous, interaction.light) == interaction.light)
            continue;
        const trRefLight_t& light = *interaction.light;
        backEnd.currentLight = interaction.light;
        backEnd.orientation.transformMatrix = light.transformMatrix;
        GL_LoadModelViewMatrix(backEnd.viewParms.world.modelViewMatrix * light.transformMatrix);
        BeginDebugBatch(std::nullopt, WIREFRAME);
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
        if (&entity == &tr.worldEntity)
            UseWorldSpace();
        else
            UseEntitySpace(entity);
        BeginDebugBatch(std::nullopt, WIREFRAME);

        const surface_t& surface = *interaction.surface;
        switch (surface.surfaceType) {
        case SF_FACE:
        case SF_GRID:
        case SF_TRIANGLES: {
            const Color::Color color = surface.surfaceType == SF_FACE   ? Color::MdGrey
                                       : surface.surfaceType == SF_GRID ? Color::Cyan
                                                                        : Color::Magenta;
            const auto& bounded = static_cast<const srfBounded_t&>(surface);
            AddBounds(bounded.bounds, color);
            AddBox(bounded.origin, 1, Color::White);
            break;
        }
        case SF_MDV: AddBounds(entity.localBounds, Color::White); break;
        case SF_VBO_MESH: AddBounds(static_cast<const srfBounded_t&>(surface).bounds, Color::White); break;
        default: break;
        }
        Tess_End();
    }
}

void ShowEntityTransforms() {
    for (const trRefEntity_t& entity : backEnd.refdef.entities) {
        if ((entity.e.renderfx & RF_THIRD_PERSON) && IsMainView())
            continue;
        if (entity.cull == CULL_OUT)
            continue;
        UseEntitySpace(entity);
        BeginDebugBatch(std::nullopt, WIREFRAME);
        AddBounds(entity.localBounds, Color::Blue);
        AddBox(Vec3(0), 1, Color::White);
        Tess_End();
    }
}

/// The entity's own pose, or else the bind pose of its MD5 model; null for none.
const refSkeleton_t* SkeletonOf(const trRefEntity_t& entity) {
    if (entity.e.skeleton.type == SK_ABSOLUTE)
        return &entity.e.skeleton;
    const model_t& model = *R_GetModelByHandle(entity.e.hModel);
    if (model.type != MOD_MD5)
        return nullptr;

    static refSkeleton_t bindPose;
    bindPose.type = SK_ABSOLUTE;
    bindPose.scale = 1;
    bindPose.numBones = static_cast<uint16_t>(model.md5->bones.size());
    for (int i = 0; i < bindPose.numBones; i++)
        bindPose.bones[i] = {model.md5->bones[i].parentIndex, {}, model.md5->bones[i].t};
    return &bindPose;
}

void AddSkeleton(const refSkeleton_t& skeleton) {
    const int count = std::min<int>(skeleton.numBones, MAX_BONES);
    for (int i = 0; i < count; i++) {
        const int parent = skeleton.bones[i].parentIndex;
        // cgame's numbers are not trusted: one outside the skeleton makes a root.
        const bool root = parent < 0 || parent >= count;
        const Vec3 from = root ? Vec3(0) : skeleton.bones[parent].t.trans * skeleton.scale;
        const Vec3 to = skeleton.bones[i].t.trans * skeleton.scale;
        const float length = glm::length(to - from);
        if (length == 0 || !std::isfinite(length))
            continue;
        const Color::Color& color = Color::g_color_table[i % Color::g_color_table.size()];
        AddArrow(from, (to - from) / length, 0.2f * length, 0.1f * length, to, color, color);
    }
}

void ShowSkeletons() {
    for (const trRefEntity_t& entity : backEnd.refdef.entities) {
        if ((entity.e.renderfx & RF_THIRD_PERSON) && IsMainView())
            continue;
        if ((entity.e.renderfx & RF_FIRST_PERSON) && !IsMainView())
            continue;
        const refSkeleton_t* skeleton = SkeletonOf(entity);
        if (!skeleton)
            continue;
        UseEntitySpace(entity);
        BeginDebugBatch(std::nullopt, WIREFRAME);
        AddSkeleton(*skeleton);
        Tess_End();
    }
}

void ShowLightScissors() {
    GLShader& program = RB_BindPlainProgram(trImages.whiteImage, Vec4(1));
    GL_State(WIREFRAME);
    GL_Cull(cullType_t::TWO_SIDED);
    GL_PushMatrix();
    GL_LoadProjectionMatrix(RB_ViewportProjection());
    // A light's interactions lie together, so their links lead through the array in order.
    for (const interaction_t& interaction : backEnd.viewParms.interactions) {
        Tess_InstantQuad(program, interaction.scissorX, interaction.scissorY, interaction.scissorWidth - 1,
                         interaction.scissorHeight - 1);
    }
    GL_PopMatrix();
}

void ShowLightGrid() {
    GLimp_LogComment("--- r_showLightGrid > 0: Rendering light grid\n");
    const world_t* world = trWorld.world;
    if (!world || world->lightGridData1.empty())
        return;

    UseWorldSpace();
    BeginDebugBatch(std::nullopt, STATE_DEPTHMASK_TRUE);
    const Vec3 eye = backEnd.viewParms.orientation.origin;
    const glm::ivec3 count = world->lightGridBounds;
    for (int z = 0; z < count.z; z++) {
        for (int y = 0; y < count.y; y++) {
            for (int x = 0; x < count.x; x++) {
                const Vec3 point = world->lightGridOrigin + Vec3(x, y, z) * world->lightGridSize;
                if (glm::dot(point - eye, point - eye) > LIGHT_GRID_REACH * LIGHT_GRID_REACH)
                    continue;
                const std::optional<LightSample> light = R_LightForPoint(point);
                if (!light)
                    continue;
                // A point without a direction points up, so that it can still be seen.
                const Vec3 axis = light->direction == Vec3(0) ? Vec3(0, 0, 1) : light->direction;
                AddArrow(point, axis, 1.6f, 0.8f, point + axis * 8.0f, Opaque(light->ambient), Opaque(light->directed));
            }
        }
    }
    Tess_End();
}

/// Only the world walk's nodes are drawn, and it enters only those in the PVS. The stamps that tell belong to the main
/// thread, so with a render thread they are not read.
bool InPvs(const bspNode_t& node) {
    return GLimp_RenderThreadRunning() || tr.pvs.IsMarked(node);
}

void AddBspNodes(bool leaves) {
    const int mode = r_showBspNodes.Get();
    const backEndData_t& frame = *backEnd.refdef.frameData;
    for (const bspNode_t* node : frame.visitedNodes.first(frame.numVisitedNodes)) {
        if (node->IsLeaf() != leaves)
            continue;
        if (leaves ? mode == 3 || node->numMarkSurfaces == 0 : mode == 2)
            continue;
        const bool inPvs = InPvs(*node);
        AddBounds(node->bounds, leaves ? (inPvs ? Color::Green : Color::Red) : (inPvs ? Color::Yellow : Color::Blue));
    }
}

void DrawBspNodes() {
    BeginDebugBatch(std::nullopt, WIREFRAME);
    AddBspNodes(false);
    Tess_End();

    glEnable(GL_POLYGON_OFFSET_LINE);
    GL_PolygonOffset(r_offsetFactor.Get(), r_offsetUnits.Get());
    BeginDebugBatch(std::nullopt, WIREFRAME);
    AddBspNodes(true);
    Tess_End();
    glDisable(GL_POLYGON_OFFSET_LINE);
}

/// The corners of the view's frustum at a distance, clockwise from the top left as the eye sees them.
std::array<Vec3, 4> FrustumSection(float distance) {
    const orientationr_t& eye = backEnd.viewParms.orientation;
    const Vec3 centre = eye.origin + eye.axis[0] * distance;
    const Vec3 left = eye.axis[1] * distance * std::tan(glm::radians(backEnd.viewParms.fovX / 2));
    const Vec3 up = eye.axis[2] * distance * std::tan(glm::radians(backEnd.viewParms.fovY / 2));
    return {centre + left + up, centre - left + up, centre - left - up, centre + left - up};
}

void AddFrustum() {
    const float far = backEnd.viewParms.zFar > 0 ? backEnd.viewParms.zFar : LIGHT_GRID_REACH;
    const std::array near = FrustumSection(backEnd.viewParms.zNear);
    const std::array distant = FrustumSection(far);
    for (int i = 0; i < 4; i++) {
        const int j = (i + 1) % 4;
        Tess_AddQuadStampExt2({near[i], distant[i], distant[j], near[j]}, Color::Cyan);
    }
    Tess_AddQuadStampExt2(distant, Color::Blue);
    Tess_AddQuadStampExt2(near, Color::Green);
}

/// Looking straight down on the eye, with +x up, so that the whole world fits.
std::pair<Mat4, Mat4> MapViewMatrices(const Bounds& world) {
    const Vec3 eye = backEnd.viewParms.orientation.origin;
    // Forward is down, left is +y and up is +x; GL's eye axes are -left, up and -forward.
    Mat4 view(0);
    view[0] = {0, 1, 0, 0};
    view[1] = {-1, 0, 0, 0};
    view[2] = {0, 0, 1, 0};
    view[3] = {eye.y, -eye.x, -eye.z, 1};

    Bounds seen = Bounds::Empty();
    for (int i = 0; i < 8; i++)
        seen.Add(TransformPoint(view, world.Corner(i)));
    return {view, glm::ortho(seen.mins.x, seen.maxs.x, seen.mins.y, seen.maxs.y, -seen.maxs.z - 1, -seen.mins.z + 1)};
}

void DrawBspMap(const world_t& world) {
    constexpr int X = 20, Y = 90, SIZE = 300;

    GL_PushMatrix();
    GL_LoadProjectionMatrix(glm::ortho<float>(0, glConfig.windowWidth, 0, glConfig.windowHeight, -99999, 99999));
    GLShader& black = RB_BindPlainProgram(trImages.whiteImage, Vec4(0, 0, 0, 1));
    GL_State(STATE_DEPTHTEST_DISABLE);
    GL_Cull(cullType_t::TWO_SIDED);
    Tess_InstantQuad(black, X, Y, SIZE, SIZE);

    GL_Viewport(X, Y, SIZE, SIZE);
    GL_Scissor(X, Y, SIZE, SIZE);
    const auto [view, projection] = MapViewMatrices(world.nodes.front().bounds);
    GL_LoadProjectionMatrix(projection);
    GL_LoadModelViewMatrix(view);
    BeginDebugBatch(std::nullopt, WIREFRAME);
    AddFrustum();
    Tess_End();
    DrawBspNodes();

    const viewParms_t& parms = backEnd.viewParms;
    GL_Viewport(parms.viewportX, parms.viewportY, parms.viewportWidth, parms.viewportHeight);
    GL_Scissor(parms.scissorX, parms.scissorY, parms.scissorWidth, parms.scissorHeight);
    GL_PopMatrix();
}

void ShowBspNodes() {
    if (backEnd.refdef.rdflags & REFDEF_NOWORLD || !trWorld.world || !backEnd.refdef.frameData)
        return;
    UseWorldSpace();
    DrawBspNodes();
    DrawBspMap(*trWorld.world);
}

struct DebugOverlay {
    bool (*wanted)();
    void (*draw)();
};

const DebugOverlay OVERLAYS[] = {
    {[] { return r_showLightTransforms.Get() != 0 || r_showShadowLod.Get() != 0; }, ShowLightTransforms},
    {[] { return r_showLightInteractions.Get() != 0; }, ShowLightInteractions},
    {[] { return r_showEntityTransforms.Get() != 0; }, ShowEntityTransforms},
    {[] { return r_showSkeleton.Get() != 0; }, ShowSkeletons},
    {[] { return r_showLightScissors.Get() != 0; }, ShowLightScissors},
    {[] { return r_showLightGrid.Get() != 0 && !(backEnd.refdef.rdflags & REFDEF_NOWORLD); }, ShowLightGrid},
    {[] { return r_showBspNodes.Get() != 0; }, ShowBspNodes},
};

} // namespace

void RB_RenderDebugUtils() {
    GLimp_LogComment("--- RB_RenderDebugUtils ---\n");
    for (const DebugOverlay& overlay : OVERLAYS) {
        if (!overlay.wanted())
            continue;
        overlay.draw();
        UseWorldSpace();
    }
    GL_CheckErrors();
}
