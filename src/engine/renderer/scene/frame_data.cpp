/*
 * Owns the two sets of per-frame arrays that the front end fills and the back end draws from.
 * R_InitFrameData allocates them, and R_ToggleSmpFrame moves to the next set, empties the command
 * list, resets the counters and picks up visibility results. tr.smpFrame says which set
 * R_FrameData returns, so it has to change before the rest of the toggle.
 */
#include "engine/renderer/scene/frame_data.h"

#include "engine/core/hunk.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/scene/command_list.h"
#include "engine/renderer/scene/tr.h"

std::array<backEndData_t, 2> backEndData;

namespace {

backEndData_t AllocateFrameData() {
    return {
        .drawSurfs = Hunk_AllocArray<drawSurf_t>(MAX_DRAWSURFS),
        .interactions = Hunk_AllocArray<interaction_t>(MAX_INTERACTIONS),
        .lights = Hunk_AllocArray<trRefLight_t>(MAX_REF_LIGHTS),
        .entities = Hunk_AllocArray<trRefEntity_t>(MAX_REF_ENTITIES),
        .polys = Hunk_AllocArray<srfPoly_t>(r_maxPolys.Get()),
        .polyVerts = Hunk_AllocArray<polyVert_t>(r_maxPolyVerts.Get()),
        .polyIndexes = Hunk_AllocArray<int>(r_maxPolyVerts.Get()),
        .visTests = Hunk_AllocArray<visTestQueued_t>(MAX_VISTESTS),
    };
}

/// A result counts only while the test still asks about the square that was measured.
void CollectVisibilityResults(backEndData_t& frame) {
    for (const visTestQueued_t& queued : frame.visTests.first(frame.numVisTests)) {
        // Handles count from 1, so handle 1 is entry 0.
        visTest_t& test = tr.visTests[queued.handle - 1];
        if (test.registered && test.square == queued.square)
            test.lastResult = queued.result;
    }
    frame.numVisTests = 0;
}

} // namespace

backEndData_t& R_FrameData() {
    return backEndData[tr.smpFrame];
}

void R_InitFrameData() {
    backEndData[0] = AllocateFrameData();
    // Without a render thread the second set stays empty, and R_ToggleSmpFrame keeps the index at
    // 0.
    backEndData[1] = GLimp_RenderThreadRunning() ? AllocateFrameData() : backEndData_t{};
    R_ToggleSmpFrame();
}

void R_ToggleSmpFrame() {
    tr.smpFrame = GLimp_RenderThreadRunning() ? tr.smpFrame ^ 1 : 0;
    R_CommandList().Clear();

    r_numEntities = r_firstSceneEntity = 0;
    r_numLights = r_firstSceneLight = 0;
    r_numPolys = r_firstScenePoly = 0;
    r_numVisTests = r_firstSceneVisTest = 0;
    r_numPolyVerts = r_numPolyIndexes = 0;
    r_firstSceneDrawSurf = r_firstSceneInteraction = 0;
    // Reads the set just switched to, whose tests were queued when it was last filled.
    CollectVisibilityResults(R_FrameData());
}
