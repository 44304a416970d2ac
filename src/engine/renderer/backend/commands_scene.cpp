/*
 * Carries out the commands that set a view up and draw it: colour grading, lights, clearing, and
 * the view itself. Grading strips go through a pixel buffer into slots of one shared 3D texture.
 * Lights are packed into a uniform buffer, and their count is left in backEnd.numTiledLights. The
 * clear and draw commands both begin the view from their own command before they touch its state.
 */
#include <cmath>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/execute.h"
#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/backend/start_buffers.h"
#include "engine/renderer/backend/view.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/image/binding.h"

namespace {

Cvar::Cvar<bool> r_clear("r_clear", "Clear screen before painting over it on every frame", Cvar::NONE, false);

/// Copies a strip of slices, one below the other or side by side, into a table, without leaving the GPU.
void CopyGradingTable(const image_t& strip, int slot) {
    constexpr int SIDE = COLOR_GRADE_SIZE;
    constexpr size_t TEXEL_BYTES = 4;

    GL_BindStorage(strip);
    // With a pack buffer bound, the null pointer given to glGetTexImage is offset 0 in that
    // buffer, not client memory.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, trBuffers.colorGradePBO.Get());
    glGetTexImage(strip.type, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

    GL_BindStorage(*trImages.colorGradeImage);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, trBuffers.colorGradePBO.Get());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, strip.width);
    // Bytes from the start of one slice to the next. In a strip one slice wide, a whole slice of
    // SIDE rows comes between; side by side, the next slice starts SIDE texels along the same row.
    // With a side of 16, that is 1024 or 64 bytes. The row length set above makes GL step by full
    // strip rows within a slice.
    const size_t sliceStep = (strip.width == SIDE ? SIDE * SIDE : SIDE) * TEXEL_BYTES;
    for (int slice = 0; slice < SIDE; slice++) {
        glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, slot * SIDE + slice, SIDE, SIDE, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        BufferOffset(slice * sliceStep));
    }
    // Row length is context state, so a later upload would be read with this strip's width if it
    // stayed set.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

shaderLight_t ToShaderLight(const trRefLight_t& light) {
    constexpr float INTENSITY_SCALE = 4;

    shaderLight_t record{.center = light.origin,
                         .radius = light.radius,
                         .color = light.color * (light.intensity * INTENSITY_SCALE),
                         .type = static_cast<float>(light.rlType),
                         .direction = Vec3(0),
                         .cosineOfAngle = 0};
    if (light.rlType != refLightType_t::OMNI)
        record.direction = light.target;
    // The cosine of the cone's half angle, from the lengths of `up` and `target`: 3 and 4 give
    // 0.8.
    if (light.rlType == refLightType_t::PROJECTED)
        record.cosineOfAngle = std::cos(std::atan2(glm::length(light.up), glm::length(light.target)));
    return record;
}

bool IsFinite(const trRefLight_t& light) {
    const auto finite = [](Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    return finite(light.origin) && finite(light.color) && finite(light.target) && finite(light.up) &&
           std::isfinite(light.radius) && std::isfinite(light.intensity);
}

/// Returns how many it wrote. Negative lights are not drawn by tiles, and one that is not finite would spread its
/// non-numbers over every tile that it seems to reach.
int UploadLights(std::span<const trRefLight_t> lights) {
    int count = 0;
    glBindBuffer(GL_UNIFORM_BUFFER, trBuffers.dlightUBO.Get());
    // The mapping has room for every light, though fewer may be written. Its length must not be
    // zero, which GL refuses. If it fails, the count stays 0.
    if (void* room = glMapBufferRange(GL_UNIFORM_BUFFER, 0, lights.size() * sizeof(shaderLight_t),
                                      GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT)) {
        for (const trRefLight_t& light : lights) {
            // The count moves only for a kept light, so the records have no gaps: of three lights
            // with the second negative, records 0 and 1 are filled and 2 is returned.
            if (!light.negative && IsFinite(light))
                static_cast<shaderLight_t*>(room)[count++] = ToShaderLight(light);
        }
        glUnmapBuffer(GL_UNIFORM_BUFFER);
    }
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    return count;
}

} // namespace

void RB_Execute(const SetColorGradingCommand& command) {
    GLimp_LogComment("--- SetColorGradingCommand::ExecuteSelf ---\n");
    // The slot remembers its image by pointer, so the copy is made only when another image is set.
    if (std::exchange(backEnd.colorGradeSlots[command.slot], command.image) != command.image)
        CopyGradingTable(*command.image, command.slot);
}

void RB_Execute(const SetupLightsCommand& command) {
    GLimp_LogComment("--- SetupLightsCommand::ExecuteSelf ---\n");
    const std::span lights = command.refdef.lights;
    backEnd.numTiledLights = trBuffers.dlightUBO && !lights.empty() ? UploadLights(lights) : 0;
}

void RB_Execute(const ClearBufferCommand& command) {
    GLimp_LogComment("--- ClearBufferCommand::ExecuteSelf ---\n");
    RB_BeginViewCommand(command);
    backEnd.postDepthLightTileDone = false;
    GL_CheckErrors();

    if (r_finish.Get() == 1 && !backEnd.finishCalled)
        glFinish();
    // Set whether or not glFinish ran, so later clears skip it until the flag is reset.
    backEnd.finishCalled = true;

    R_BindFBO(RB_SceneFramebuffer());
    backEnd.projection2D = false;
    SetViewportAndScissor();
    // glClear obeys the depth mask, so depth writes must be on before it.
    GL_State(STATE_DEPTHMASK_TRUE);
    // A scene without the world lies over what the window shows already.
    const bool world = !(backEnd.refdef.rdflags & REFDEF_NOWORLD);
    const bool clearColor = world && (r_clear.Get() || !r_drawSky.Get());
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | (clearColor ? GL_COLOR_BUFFER_BIT : 0));
}

void RB_Execute(const DrawViewCommand& command) {
    GLimp_LogComment("--- DrawViewCommand::ExecuteSelf ---\n");
    RB_BeginViewCommand(command);
    RB_RenderView(command.depthPass);
}
