// The stencil passes that frame the view through a portal, and the tessellation that the front end asks of us to
// see where a portal lies.
//
// The view of the scene has stencil value 0, and a portal view of level n draws where the stencil is n. Before a
// portal view, its surface raises the stencil of its visible pixels from the outer view's level and clears their
// depth; afterwards the surface's own material is drawn over the view, with the surface's depth, and the stencil is
// lowered again.

#include <utility>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/execute.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/backend/view.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/framebuffer.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/scene/orientation.h"
#include "engine/renderer/scene/portals.h"
#include "engine/renderer/scene/tr.h"

namespace {

constexpr GLuint ALL_STENCIL_BITS = 0xFF;

/// The surface is drawn in full into CPU memory, tangents included, which the facing test reads.
void TessellatePortalSurface(const drawSurf_t& surface, portalMesh_t& mesh) {
    // A list issued in the middle of the frame may have left a batch open, which its next command would draw first.
    Tess_End();
    const trRefEntity_t* entity = std::exchange(backEnd.currentEntity, surface.entity);
    R_BindNullVBO();
    R_BindNullIBO();
    Tess_Begin(Tess_StageIteratorDummy, surface.shader, nullptr, false, -1, 0, false);
    tess.drawSurface = &surface;
    Tess_Surface(*surface.surface);

    mesh.fromBuffers = tess.multiDrawPrimitives > 0;
    const uint32_t vertexes = mesh.fromBuffers ? 0 : tess.numVertexes;
    const uint32_t indexes = mesh.fromBuffers ? 0 : tess.numIndexes;
    mesh.positions.resize(vertexes);
    mesh.qtangents.resize(vertexes);
    for (uint32_t i = 0; i < vertexes; i++) {
        mesh.positions[i] = tess.vertexArray[i].position;
        mesh.qtangents[i] = tess.vertexArray[i].qtangent;
    }
    mesh.indexes.assign(tess.indexArray, tess.indexArray + indexes);

    Tess_Clear();
    backEnd.currentEntity = entity;
}

const struct TessellatorSetter {
    TessellatorSetter() { R_TessellatePortalSurface = TessellatePortalSurface; }
} tessellatorSetter;

/// What both commands begin with: the outer view, and the space of the portal's entity.
int BeginPortalCommand(const ViewCommand& command, const drawSurf_t& surface) {
    RB_BeginViewCommand(command);
    R_BindFBO(RB_SceneFramebuffer());
    backEnd.projection2D = false;
    SetViewportAndScissor();

    backEnd.currentEntity = surface.entity;
    backEnd.orientation = surface.entity == &tr.worldEntity
                              ? backEnd.viewParms.world
                              : R_RotateEntityForViewParms(*surface.entity, backEnd.viewParms);
    GL_LoadModelViewMatrix(backEnd.orientation.modelViewMatrix);
    return backEnd.viewParms.portalLevel;
}

/// Draws the surface with the bits of `state` held against what its material's stages ask for.
void DrawLocked(const drawSurf_t& surface, StageIterator iterator, uint32_t state, int lightmapNum, int fogNum,
                bool bspSurface) {
    GL_State(state);
    glState.stateBitsMask = state;
    Tess_Begin(iterator, surface.shader, nullptr, false, lightmapNum, fogNum, bspSurface);
    tess.drawSurface = &surface;
    Tess_Surface(*surface.surface);
    Tess_End();
    glState.stateBitsMask = 0;
}

void DrawMarking(const drawSurf_t& surface, uint32_t state) {
    DrawLocked(surface, Tess_StageIteratorPortal, state, -1, 0, false);
}

} // namespace

void RB_Execute(const PreparePortalCommand& command) {
    GLimp_LogComment("--- PreparePortalCommand::ExecuteSelf ---\n");
    const drawSurf_t& surface = *command.surface;
    const GLint level = BeginPortalCommand(command, surface);

    if (level == 0) {
        glEnable(GL_STENCIL_TEST);
        glStencilMask(ALL_STENCIL_BITS);
    }
    glStencilFunc(GL_EQUAL, level, ALL_STENCIL_BITS);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    DrawMarking(surface, STATE_COLORMASK_BITS);

    // What the outer view has drawn there must not hide the portal's view.
    glDepthRange(1, 1);
    glStencilFunc(GL_EQUAL, level + 1, ALL_STENCIL_BITS);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    DrawMarking(surface, STATE_COLORMASK_BITS | STATE_DEPTHFUNC_ALWAYS | STATE_DEPTHMASK_TRUE);
    glDepthRange(0, 1);
}

void RB_Execute(const FinalisePortalCommand& command) {
    GLimp_LogComment("--- FinalisePortalCommand::ExecuteSelf ---\n");
    const drawSurf_t& surface = *command.surface;
    const GLint level = BeginPortalCommand(command, surface);

    glStencilFunc(GL_EQUAL, level + 1, ALL_STENCIL_BITS);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    DrawLocked(surface, Tess_StageIteratorColor, STATE_DEPTHFUNC_ALWAYS | STATE_DEPTHMASK_TRUE, surface.LightmapNum(),
               surface.FogNum(), surface.bspSurface);

    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    DrawMarking(surface, STATE_COLORMASK_BITS | STATE_DEPTHFUNC_ALWAYS);

    glStencilFunc(GL_EQUAL, level, ALL_STENCIL_BITS);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    if (level == 0)
        glDisable(GL_STENCIL_TEST);
}
