/*
 * Creates the GPU buffers that do not depend on loaded content and records them in trBuffers.
 * R_InitVBOs starts the tesselator first and then fills in the rest, two of them only under a
 * condition: the light tiles need their image, and the light buffer needs real-time lighting with
 * uniform buffers. R_ShutdownVBOs lets the tesselator drop its streams before the buffers under
 * them are deleted.
 */
#include "engine/renderer/backend/start_buffers.h"

#include <vector>

#include "engine/core/log.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/image/tr_images.h"

namespace {

// A unit square in the xy plane, from (0, 0) to (1, 1). The texture coordinates are read from the
// same corners, x and y only, so they equal the position.
void CreateGenericQuad() {
    const Vec3 corners[] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    // A single colour for four vertices: the stride of 0 in its spec lets them share it.
    const uint8_t white[] = {255, 255, 255, 255};
    // Both triangles share the diagonal from corner 0 to corner 2 and wind counter-clockwise with
    // y up.
    const uint32_t indexes[] = {0, 2, 1, 0, 3, 2};
    const vertexAttributeSpec_t specs[] = {
        {ATTR_INDEX_POSITION, GL_FLOAT, GL_FLOAT, corners, 3, sizeof(Vec3)},
        {ATTR_INDEX_COLOR, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, white, 4, 0, ATTR_OPTION_NORMALIZE},
        {ATTR_INDEX_TEXCOORD, GL_FLOAT, GL_HALF_FLOAT, corners, 2, sizeof(Vec3)},
    };
    trBuffers.genericVBO = R_CreateStaticVBO("generic_VBO", specs, std::size(corners));
    trBuffers.genericIBO = R_CreateStaticIBO("generic_IBO", indexes);
}

/// The centre of each tile, from -1 to 1 across the image of the tiles and across the window.
void CreateLightTiles(const image_t& tiles) {
    const Vec2 size(tiles.width, tiles.height);
    std::vector<Vec2> inImage, inWindow;
    for (int y = 0; y < tiles.height; y++) {
        for (int x = 0; x < tiles.width; x++) {
            // Counted in half tiles, a centre is an odd number. With four tiles across, x = 0
            // gives (1 - 4) / 4 = -0.75 and x = 3 gives 0.75.
            const Vec2 halfTiles(2 * x + 1, 2 * y + 1);
            inImage.push_back((halfTiles - size) / size);
            inWindow.push_back(glState.tileStep * halfTiles - 1.0f);
        }
    }
    const vertexAttributeSpec_t specs[] = {
        {ATTR_INDEX_POSITION, GL_FLOAT, GL_FLOAT, inImage.data(), 2, sizeof(Vec2)},
        {ATTR_INDEX_TEXCOORD, GL_FLOAT, GL_FLOAT, inWindow.data(), 2, sizeof(Vec2)},
    };
    trBuffers.lighttileVBO = R_CreateStaticVBO("lighttile_VBO", specs, static_cast<uint32_t>(inImage.size()));
}

// The contents are undefined until something writes them. The target is unbound again, because a
// pixel pack buffer left bound would make later pixel reads take their pointer as an offset into
// it.
GL::Buffer CreateBuffer(GLenum target, GLsizeiptr size, GLenum usage) {
    GL::Buffer buffer = GL::Buffer::Create();
    glBindBuffer(target, buffer.Get());
    glBufferData(target, size, nullptr, usage);
    glBindBuffer(target, 0);
    return buffer;
}

} // namespace

void R_InitVBOs() {
    constexpr GLsizeiptr GRADING_TABLE_BYTES = COLOR_GRADE_SIZE * COLOR_GRADE_SIZE * COLOR_GRADE_SIZE * 4;

    Log::Debug("------- R_InitVBOs -------");
    Tess_Init();
    CreateGenericQuad();
    if (trImages.depthtile2RenderImage)
        CreateLightTiles(*trImages.depthtile2RenderImage);

    trBuffers.colorGradePBO = CreateBuffer(GL_PIXEL_PACK_BUFFER, GRADING_TABLE_BYTES, GL_STREAM_COPY);
    if (glConfig2.realtimeLighting && glConfig2.uniformBufferAvailable)
        trBuffers.dlightUBO = CreateBuffer(GL_UNIFORM_BUFFER, MAX_REF_LIGHTS * sizeof(shaderLight_t), GL_DYNAMIC_DRAW);
    GL_CheckErrors();
}

void R_ShutdownVBOs() {
    Log::Debug("------- R_ShutdownVBOs -------");
    Tess_Shutdown();
    R_DeleteBuffers();
}
