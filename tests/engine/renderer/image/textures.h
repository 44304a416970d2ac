/*
 * Gives the image tests shared colours and two ways to read an image back from GL. Both helpers
 * bind the image first and leave it bound, so a test can query it further.
 */
#pragma once

#include <gmock/gmock.h>

#include "engine/renderer/gl/api.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/lookup.h"
#include "engine/renderer/image/registry.h"
#include "support/images/image_files.h"
#include "support/renderer/renderer_host.h"

namespace Testing {

inline constexpr Rgba RED = {255, 0, 0, 255};
inline constexpr Rgba GREEN = {0, 255, 0, 255};
inline constexpr Rgba BLUE = {0, 0, 255, 255};
inline constexpr Rgba WHITE = {255, 255, 255, 255};

/// What GL holds for an image, which must exist.
inline std::vector<Rgba> Texels(const image_t* image, int face = 0) {
    if (!image)
        throw std::runtime_error("no image");
    bool cube = image->type == GL_TEXTURE_CUBE_MAP;
    // A cube map is read one face at a time, while other types return their layers one after
    // another in a single call. Only level 0 is read.
    std::vector<Rgba> texels(image->gpuWidth * image->gpuHeight * (cube ? 1 : image->numLayers));
    GL_BindStorage(*image);
    glGetTexImage(cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : image->type, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  texels.data());
    return texels;
}

inline int TextureParameter(const image_t& image, GLenum name) {
    GLint value = -1;
    GL_BindStorage(image);
    glGetTexParameteriv(image.type, name, &value);
    return value;
}

} // namespace Testing
