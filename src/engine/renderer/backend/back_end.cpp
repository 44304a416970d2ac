/*
 * Owns the state that the back end's drawing code shares, and turns the current view into
 * projection, viewport, scissor and culling. A view command stores its scene and view here, and
 * the later calls read them back. Switching to 2D replaces the matrices and the scene's time but
 * leaves the stored view in place.
 */
#include "engine/renderer/backend/back_end.h"

#include <glm/ext/matrix_clip_space.hpp>

#include "engine/core/clock.h"
#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/framebuffer.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/scene/render_commands.h"

backEndState_t backEnd;

namespace {

/// Tilts the near plane of a perspective projection onto `plane`, which is in eye space.
Mat4 WithNearPlane(Mat4 projection, const Vec4& plane) {
    // Gives 1 for zero, so that a corner is chosen even when the plane is parallel to an axis.
    const auto sign = [](float value) { return value < 0 ? -1.0f : 1.0f; };
    // The eye-space corner of the far plane on the side the clip plane faces, worked out for a
    // projection centred on the view axis.
    const Vec4 farCorner(sign(plane.x) / projection[0][0], sign(plane.y) / projection[1][1], -1,
                         (1 + projection[2][2]) / projection[3][2]);
    // Scaled so that the new far plane still passes through that corner. The added 1 cancels the
    // -1 of the w row, so clip z + w is a multiple of the plane's equation and is zero on the
    // plane, where the near plane belongs.
    const Vec4 row = plane * (2 / glm::dot(plane, farCorner)) + Vec4(0, 0, 1, 0);
    for (int column = 0; column < 4; column++)
        projection[column][2] = row[column];
    return projection;
}

} // namespace

void RB_BeginViewCommand(const ViewCommand& command) {
    // The open batch was built for the old view and must be drawn before that is overwritten.
    Tess_End();
    backEnd.refdef = command.refdef;
    backEnd.viewParms = command.viewParms;
}

FBO_t* RB_SceneFramebuffer() {
    return backEnd.refdef.rdflags & REFDEF_NOWORLD ? nullptr : trTargets.mainFBO[backEnd.currentMainFBO];
}

void GL_Cull(cullType_t cullType) {
    GL_Cull(cullType, backEnd.viewParms.mirrorCount);
}

void RB_SetGL2D() {
    GLimp_LogComment("--- RB_SetGL2D ---\n");
    const int width = glConfig.windowWidth;
    const int height = glConfig.windowHeight;

    R_BindNullFBO();
    backEnd.projection2D = true;
    GL_Viewport(0, 0, width, height);
    GL_Scissor(0, 0, width, height);
    // Bottom and top are swapped, so y grows downwards from the top left pixel.
    GL_LoadProjectionMatrix(glm::ortho<float>(0, width, height, 0, 0, 1));
    GL_LoadModelViewMatrix(Mat4(1));
    GL_State(STATE_SRCBLEND_SRC_ALPHA | STATE_DSTBLEND_ONE_MINUS_SRC_ALPHA | STATE_DEPTHTEST_DISABLE);
    GL_Cull(cullType_t::TWO_SIDED);

    // Materials drawn in 2D animate by this time until the next view command brings its own.
    backEnd.refdef.time = Sys::Milliseconds();
    backEnd.refdef.floatTime = static_cast<float>(backEnd.refdef.time * 0.001);
}

void SetViewportAndScissor() {
    const viewParms_t& view = backEnd.viewParms;
    // Unlike other planes, the portal's keeps the constant term of its equation in `dist`.
    const cplane_t& portal = view.portalFrustum[FRUSTUM_NEAR];
    GL_LoadProjectionMatrix(view.portalLevel > 0 ? WithNearPlane(view.projectionMatrix, {portal.normal, portal.dist})
                                                 : view.projectionMatrix);
    GL_Viewport(view.viewportX, view.viewportY, view.viewportWidth, view.viewportHeight);
    GL_Scissor(view.scissorX, view.scissorY, view.scissorWidth, view.scissorHeight);
}

Mat4 RB_ViewportProjection() {
    constexpr float DEPTH = 99999;

    const viewParms_t& view = backEnd.viewParms;
    // A zeroed state has no viewport yet.
    if (view.viewportWidth <= 0 || view.viewportHeight <= 0)
        return glm::ortho<float>(0, glConfig.windowWidth, 0, glConfig.windowHeight, -DEPTH, DEPTH);

    // A viewport at x 100 that is 400 wide maps 100 to 500 onto the clip range of -1 to 1.
    const Vec2 low(view.viewportX, view.viewportY);
    const Vec2 high = low + Vec2(view.viewportWidth, view.viewportHeight);
    return glm::ortho(low.x, high.x, low.y, high.y, -DEPTH, DEPTH);
}
