#include "engine/renderer/backend/depth_pyramid.h"

#include <algorithm>

#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/glsl/shader.h"
#include "engine/renderer/glsl/uniforms.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/scene/render_commands.h"

namespace {

void BindLevel(GLuint unit, const image_t& pyramid, int level, GLenum access) {
    glBindImageTexture(unit, pyramid.glTextureName, level, GL_FALSE, 0, access, GL_R32F);
}

void Reduce(GLShader& program, bool initial, int width, int height) {
    program.Set(u_InitialDepthLevel, initial);
    program.Set(u_ViewWidth, static_cast<uint32_t>(width));
    program.Set(u_ViewHeight, static_cast<uint32_t>(height));
    glDispatchCompute((width + 7) / 8, (height + 7) / 8, 1);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
}

} // namespace

void RB_BuildDepthPyramid(const WorldCulling& culling) {
    if (!glConfig2.materialSystemInUse)
        return;
    // The culling samples the pyramid even while it tests nothing against it, and the driver with bindless textures
    // goes on sampling a texture as it was before its first image store (docs/drivers.md), which culled what is in
    // sight, or ended the process, once occlusion culling was turned on: the first frame builds it whatever the
    // settings.
    if ((!culling.occlusionCulling || culling.lockPvs != 0) && trImages.depthImageBuilt)
        return;
    trImages.depthImageBuilt = true;
    const image_t& pyramid = *trImages.depthImage;
    GLShader& program = *gl_depthReductionShader;
    program.BindProgram();
    // The program samples the scene's depth on unit 0; compute programs take no bindless handles.
    GL_SelectTexture(0);
    GL_Bind(trImages.currentDepthImage);

    int width = pyramid.width, height = pyramid.height;
    // The first pass reads no level, but some drivers crash on a unit with nothing bound.
    BindLevel(1, pyramid, 0, GL_READ_ONLY);
    BindLevel(2, pyramid, 0, GL_WRITE_ONLY);
    Reduce(program, true, width, height);
    for (int level = 0; level + 1 < trImages.depthImageLevels; level++) {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        BindLevel(1, pyramid, level, GL_READ_ONLY);
        BindLevel(2, pyramid, level + 1, GL_WRITE_ONLY);
        Reduce(program, false, width, height);
    }
    // The culling reads the pyramid through a sampler, which the image barriers above do not cover.
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    GL_CheckErrors();
}
