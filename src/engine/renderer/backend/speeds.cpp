/*
 * Prints one group of renderer statistics, selected by r_speeds, and starts the counts afresh. The
 * numbers come from three places: the front end's counters, the back end's, and the bind counts
 * kept with the buffers. Printing has to come before the reset, which happens whether or not
 * anything was printed, so a report covers the time since the previous call.
 */
#include "engine/renderer/backend/speeds.h"

#include "engine/core/log.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/scene/tr.h"

namespace {

// The values are those of r_speeds. SHADING_TIMES comes out as 8, and 9 is left without a mode.
enum Mode { GENERAL = 1, CULLING, CLUSTER, LIGHTS, SHADOW_CUBES, FOG, FLARES, SHADING_TIMES, NEAR_AND_FAR = 10 };

// The shape letter is put in front of each word: 'b' with counts 12, 3 and 5 gives "12 bin 3 bclip
// 5 bout".
std::string Describe(char shape, const cullCounts_t& counts) {
    return Str::Format("%i %cin %i %cclip %i %cout", counts[CULL_IN], shape, counts[CULL_CLIP], shape, counts[CULL_OUT],
                       shape);
}

void Print(const frontEndCounters_t& front, const backEndCounters_t& back) {
    const Log::Logger log = Log::defaultLogger.WithoutSuppression();
    // A value without a case, such as 0, prints nothing.
    switch (r_speeds.Get()) {
    case GENERAL:
        // Three indexes make a triangle, so 300 indexes are shown as 100 tris.
        log.Notice("%i views %i portals %i batches %i surfs %i leafs %i verts %i tris", back.views, back.portals,
                   back.batches, back.surfaces, front.leafs, back.vertexes, back.indexes / 3);
        log.Notice("%i lights %i bout %i pvsout %i interactions", front.dlights, front.lightsCulledByBox,
                   front.lightsCulledByPvs, front.dlightInteractions);
        log.Notice("%i draws %i vbos %i ibos %i verts %i tris", back.drawElements, trBuffers.vboBinds,
                   trBuffers.iboBinds, back.vboVertexes, back.vboIndexes / 3);
        log.Notice("%i multidraws %i primitives %i tris", back.multiDrawElements, back.multiDrawPrimitives,
                   back.multiVboIndexes / 3);
        break;
    case CULLING:
        log.Notice("(gen) %i pin %i pout %s", front.planeCullIn, front.planeCullOut, Describe('b', front.boxCull));
        log.Notice("(mdv) %s %s", Describe('s', front.mdvSphereCull), Describe('b', front.mdvBoxCull));
        log.Notice("(md5) %s", Describe('b', front.md5BoxCull));
        break;
    // Read from the renderer's current state rather than from a counter, so the reset does not
    // touch it.
    case CLUSTER: log.Notice("viewcluster: %i", tr.viewCluster); break;
    case LIGHTS:
        log.Notice("dlight srf:%i culled:%i", front.dlightSurfaces, front.dlightSurfacesCulled);
        log.Notice("dlights:%i interactions:%i", front.dlights, front.dlightInteractions);
        break;
    case SHADOW_CUBES:
        log.Notice("omni pyramid tests:%i bin:%i bclip:%i bout:%i", front.pyramidTests, front.pyramidCull[CULL_IN],
                   front.pyramidCull[CULL_CLIP], front.pyramidCull[CULL_OUT]);
        break;
    case FOG: log.Notice("fog srf:%i batches:%i", back.fogSurfaces, back.fogBatches); break;
    case FLARES:
        log.Notice("flare adds:%i tests:%i renders:%i", back.flareAdds, back.flareTests, back.flareRenders);
        break;
    case SHADING_TIMES:
        log.Notice("forward shading times: ambient:%i lighting:%i", back.forwardAmbientTime, back.forwardLightingTime);
        break;
    case NEAR_AND_FAR: log.Notice("zNear: %.0f zFar: %.0f", tr.viewParms.zNear, tr.viewParms.zFar); break;
    }
}

} // namespace

void R_PerformanceCounters() {
    Print(tr.pc, backEnd.pc);
    tr.pc = {};
    backEnd.pc = {};
    // These two live outside both counter structs and need their own reset.
    trBuffers.vboBinds = trBuffers.iboBinds = 0;
}
