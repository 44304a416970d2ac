/*
 * Handles the commands that begin and end a frame. The first selects the buffer to draw into; the
 * swap draws the last batch, adds the debugging views, takes the captures and only then shows the
 * picture. Captures come after the image grid, so a screenshot contains it.
 */
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/capture.h"
#include "engine/renderer/backend/execute.h"
#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/stamps.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/image/registry.h"
#include "engine/sys/window/window.h"

namespace {

/// Replaces the picture by a grid of all images, which also makes the driver touch each of them.
void RB_ShowImages() {
    constexpr int COLUMNS = 20;
    constexpr int ROWS = 15;
    constexpr float TEXELS_PER_CELL = 512;

    GLimp_LogComment("--- RB_ShowImages ---\n");
    RB_SetGL2D();
    glClear(GL_COLOR_BUFFER_BIT);
    // Waits for earlier drawing, so that the time measured below covers the images alone.
    glFinish();

    GLShader& program = RB_BindPlainProgram(trImages.whiteImage, std::nullopt);
    const int start = Sys::Milliseconds();
    GL_PushMatrix();
    GL_LoadProjectionMatrix(RB_ViewportProjection());

    // Whole pixels, as the divisions are between integers: a width of 1366 gives cells of 68.
    const Vec2 cell(glConfig.windowWidth / COLUMNS, glConfig.windowHeight / ROWS);
    int number = 0;
    for (const image_t& image : R_AllImages()) {
        // Rows fill from the bottom: image 25 goes to column 5 of row 1. From number 300 on,
        // images fall beyond the last row of the grid.
        const Vec2 place = cell * Vec2(number % COLUMNS, number / COLUMNS);
        // With r_showImages at 2, the size in the cell follows the size in texels: 256 by 512
        // fills half the width and the full height.
        const Vec2 size =
            r_showImages.Get() == 2 ? cell * Vec2(image.gpuWidth, image.gpuHeight) / TEXELS_PER_CELL : cell;
        number++;
        // The program cannot sample a cube or a volume.
        SetImage(program, u_ColorMap, image.type == GL_TEXTURE_2D ? &image : trImages.blackImage);
        Tess_InstantQuad(program, place.x, place.y, size.x, size.y);
    }

    GL_PopMatrix();
    // Waits again, because the clock would otherwise stop before the GPU has drawn the images.
    glFinish();
    Log::Debug("%i msec to draw all images", Sys::Milliseconds() - start);
    GL_CheckErrors();
}

/// Every pixel drawn into the scene has raised its stencil value. The window itself has no stencil buffer.
void MeasureOverdraw() {
    R_BindFBO(trTargets.mainFBO[backEnd.currentMainFBO]);
    int64_t sum = 0;
    for (const std::byte value : RB_ReadPixels(GL_STENCIL_INDEX, 1, glConfig.windowWidth, glConfig.windowHeight))
        sum += std::to_integer<int>(value);
    // Adds the plain sum over the window's pixels, without dividing by their number.
    backEnd.pc.overDraw += static_cast<float>(sum);
    R_BindNullFBO();
}

} // namespace

void RB_Execute(const DrawBufferCommand& command) {
    GLimp_LogComment("--- DrawBufferCommand::ExecuteSelf ---\n");
    // The choice belongs to the framebuffer that is bound.
    if (command.buffer != glState.drawBuffer) {
        R_BindNullFBO();
        GL_DrawBuffer(command.buffer);
    }
    // Lets r_finish be obeyed once more in the new frame.
    backEnd.finishCalled = false;
}

void RB_Execute(const SwapBuffersCommand&) {
    // The last shapes may still be waiting in the open batch and belong to this picture.
    Tess_End();
    if (r_showImages.Get())
        RB_ShowImages();
    if (r_measureOverdraw.Get())
        MeasureOverdraw();
    // Must come before the swap, after which the back buffer's content is undefined.
    RB_TakeCaptures();

    GLimp_LogComment("***************** RB_SwapBuffers *****************\n\n\n");
    // Drawing to the front buffer is already visible, so there is nothing to swap, and a flush
    // sends off what is left.
    if (glState.drawBuffer == GL_FRONT)
        glFlush();
    else
        GLimp_SwapBuffers();
    // Makes the next 2D command set up its projection, viewport and scissor afresh.
    backEnd.projection2D = false;
}

void RB_Execute(const RenderFinishCommand&) {
    glFinish();
}
