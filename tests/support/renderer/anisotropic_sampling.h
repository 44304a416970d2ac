#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/format.h"
#include "engine/renderer/gl/api.h"
#include "support/renderer/small_programs.h"

namespace Testing {

using Texel = std::array<uint8_t, 4>;

/// The colour of the texture that the table samples.
constexpr Texel SAMPLED_COLOUR{40, 100, 160, 255};

/// A pixel drawn with a texture of one colour, of 4 x 4 texels and all their levels, sampled as the renderer samples
/// its mip-mapped images, with each pixel covering `scale` texels across and down. The context must be current.
inline Texel DrawSampled(GLenum internalFormat, float anisotropy, float scale) {
    constexpr const char* FRAGMENT = R"(#version 330
uniform sampler2D u_Map;
uniform float u_Scale;
out vec4 color;
void main() {
    color = texture(u_Map, gl_FragCoord.xy * u_Scale / 4.0);
}
)";
    const GLuint program = LinkProgram({{GL_VERTEX_SHADER, WHOLE_TARGET_VERTICES}, {GL_FRAGMENT_SHADER, FRAGMENT}});
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<Texel> texels(16, SAMPLED_COLOUR);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);

    const SmallTarget target(16);
    UseSampling(program, texture, "u_Scale", scale);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    Texel pixel{};
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glUseProgram(0);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    return pixel;
}

/// Samples the texture with and without alpha, with and without anisotropy, and at scales from none (no derivatives)
/// to minification. The rows that did not give the texel, named, with what they gave instead.
inline std::vector<std::pair<std::string, Texel>> SamplingsWithoutTheTexel() {
    std::vector<std::pair<std::string, Texel>> others;
    for (GLenum format : {GL_RGBA8, GL_RGB8}) {
        for (float anisotropy : {1.0f, 4.0f}) {
            for (float scale : {0.0f, 1e-7f, 0.05f, 2.0f}) {
                const Texel pixel = DrawSampled(format, anisotropy, scale);
                if (pixel != SAMPLED_COLOUR) {
                    others.emplace_back(Str::Format("%s, anisotropy %g, scale %g", format == GL_RGB8 ? "RGB8" : "RGBA8",
                                                    anisotropy, scale),
                                        pixel);
                }
            }
        }
    }
    return others;
}

} // namespace Testing
