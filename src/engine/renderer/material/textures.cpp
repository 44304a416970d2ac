/*
 * Makes 2D materials out of pixels in memory and reports the size of a material's first image.
 * Making one checks the size, waits for the render thread, creates an image and registers a shader
 * around it.
 */
#include "engine/renderer/material/textures.h"

#include "common/color.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/image/registry.h"
#include "engine/renderer/material/registry.h"

namespace {

constexpr uint64_t BYTES_PER_PIXEL = 4;

/// Never reset, so that no name is used twice in one run.
int numGenerated = 0;

} // namespace

int RE_GenerateTexture(ByteSpan pixels, int width, int height) {
    if (width == 0 || height == 0) {
        Log::Warn("RE_GenerateTexture: image size %dx%d is 0", width, height);
        return 0;
    }
    // The 64-bit constant comes first, so the whole product is 64-bit: 65536 by 65536 gives
    // 17179869184 instead of overflowing int. Negative sizes need their own test, because -2 by -2
    // wraps round to a plausible 16 bytes.
    const uint64_t size = BYTES_PER_PIXEL * width * height;
    if (width < 0 || height < 0 || pixels.size() < size) {
        Log::Warn("RE_GenerateTexture: %d bytes are no image of size %dx%d", pixels.size(), width, height);
        return 0;
    }

    const std::string name = Str::Format("rocket%d", numGenerated++);
    GLimp_AwaitRenderThread();
    // Surplus bytes are cut off, so the image gets exactly the size worked out above.
    image_t* image =
        R_CreateImage(name, pixels.first(size), width, height, {IMGFLAG_NO_PICMIP, FILTER_LINEAR, WRAP_CLAMP});
    return image ? RE_RegisterShaderFromImage(name, image) : 0;
}

void RE_GetTextureSize(int handle, int& width, int& height) {
    const shader_t& shader = *R_GetShaderByHandle(handle);
    const image_t* image = shader.stages.empty() ? nullptr : shader.stages.front().bundle[BUNDLE_COLOR].image[0];
    if (!image) {
        return Log::Debug("%sRE_GetTextureSize: shader %s is missing base image",
                          Color::ToString(Color::ToBytes(Color::Yellow)), shader.name);
    }
    width = image->width;
    height = image->height;
}
