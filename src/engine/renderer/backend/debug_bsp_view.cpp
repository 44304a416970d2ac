#include <glm/ext/matrix_clip_space.hpp>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/debug_overlays.h"
#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/stamps.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"

namespace {

/// How far the map shows a view that reaches without end.
constexpr float UNBOUNDED_FAR = 1024;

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
    BeginDebugBatch(WIREFRAME);
    AddBspNodes(false);
    Tess_End();

    glEnable(GL_POLYGON_OFFSET_LINE);
    GL_PolygonOffset(r_offsetFactor.Get(), r_offsetUnits.Get());
    BeginDebugBatch(WIREFRAME);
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
    const float far = backEnd.viewParms.zFar > 0 ? backEnd.viewParms.zFar : UNBOUNDED_FAR;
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
    BeginDebugBatch(WIREFRAME);
    AddFrustum();
    Tess_End();
    DrawBspNodes();

    const viewParms_t& parms = backEnd.viewParms;
    GL_Viewport(parms.viewportX, parms.viewportY, parms.viewportWidth, parms.viewportHeight);
    GL_Scissor(parms.scissorX, parms.scissorY, parms.scissorWidth, parms.scissorHeight);
    GL_PopMatrix();
}

} // namespace

void ShowBspNodes() {
    if (backEnd.refdef.rdflags & REFDEF_NOWORLD || !trWorld.world || !backEnd.refdef.frameData)
        return;
    UseWorldSpace();
    DrawBspNodes();
    DrawBspMap(*trWorld.world);
}
