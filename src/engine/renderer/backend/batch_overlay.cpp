/*
 * Draws the current batch a second time as lines, to show how the scene is cut into triangles and
 * batches. The batch's stage iterator and the cvars decide whether this happens, and the colour
 * tells either the batch number or where the vertices came from.
 */
#include "engine/renderer/backend/batch_overlay.h"

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/stage_sky.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"

namespace {

Vec4 ToVec4(const Color::Color& color) {
    return {color.red, color.green, color.blue, color.alpha};
}

bool WantsOverlay(StageIterator iterator) {
    if (iterator == Tess_StageIteratorDummy || iterator == Tess_StageIteratorShadowFill ||
        iterator == Tess_StageIteratorDebug)
        return false;
    // The sky's own iterator outlines its box; the sky's surfaces are not what is drawn.
    if (r_showTris.Get() || r_showBatches.Get())
        return iterator != Tess_StageIteratorSky;
    return iterator == Tess_StageIteratorLighting && r_showLightBatches.Get();
}

Vec4 OverlayColor() {
    if (r_showBatches.Get() || r_showLightBatches.Get())
        return RB_BatchColor();
    // Red for the batch's own streaming buffer, blue for another vertex buffer, white when none is
    // bound.
    return ToVec4(glState.currentVBO == tess.vbo ? Color::Red : glState.currentVBO ? Color::Blue : Color::White);
}

} // namespace

void Tess_DrawOverlay() {
    if (!WantsOverlay(tess.stageIteratorFunc))
        return;

    GLimp_LogComment("--- DrawTris ---\n");
    // The first stage's deformation is used again so that the lines follow the moved surface.
    const int deformIndex = tess.stages.empty() ? 0 : tess.stages.front().deformIndex;
    const GLShader& program = RB_BindPlainProgram(trImages.whiteImage, OverlayColor(), deformIndex);
    GL_State(STATE_POLYMODE_LINE | STATE_DEPTHMASK_TRUE);
    // Puts each line at the nearest depth, in front of the scene; the full range must be restored
    // for later draws.
    glDepthRange(0, 0);
    Tess_DrawWithProgram(program);
    glDepthRange(0, 1);
}

Vec4 RB_BatchColor() {
    constexpr int COLORS = 8;
    // The colours repeat after eight batches: batch 7 takes entry 7, and batch 8 takes entry 0.
    return ToVec4(Color::g_color_table[backEnd.pc.batches % COLORS]);
}
