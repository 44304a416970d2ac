#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bindless_driver.h"
#include "common/format.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "support/renderer/small_programs.h"

namespace {

using Texel = std::array<uint8_t, 4>;

constexpr Texel COLOUR{40, 100, 160, 255};

// Each pixel covers u_Scale texels of the texture across and down.
constexpr const char* FRAGMENT = R"(#version 330
uniform sampler2D u_Map;
uniform float u_Scale;
out vec4 color;
void main() {
    color = texture(u_Map, gl_FragCoord.xy * u_Scale / 4.0);
}
)";

struct Sampling {
    GLenum internalFormat;
    float anisotropy;
    float scale;
};

/// A pixel drawn with a texture of one colour, of 4 x 4 texels and all their levels, sampled as the renderer samples
/// its mip-mapped images.
Texel Draw(const Sampling& sampling) {
    const GLuint program =
        Testing::LinkProgram({{GL_VERTEX_SHADER, Testing::WHOLE_TARGET_VERTICES}, {GL_FRAGMENT_SHADER, FRAGMENT}});
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<Texel> texels(16, COLOUR);
    glTexImage2D(GL_TEXTURE_2D, 0, sampling.internalFormat, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, sampling.anisotropy);

    const Testing::SmallTarget target(16);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(glGetUniformLocation(program, "u_Map"), 0);
    glUniform1f(glGetUniformLocation(program, "u_Scale"), sampling.scale);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    Texel pixel{};
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glUseProgram(0);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    return pixel;
}

// A fault of the driver: with anisotropic filtering, a texture sampled at the same coordinates in every pixel (so that
// they have no derivatives) gives black, and transparent where the texture has alpha, under a mipmap filter; without
// anisotropy, or with coordinates that change ever so little, it gives the texel. It is what draws black a surface
// whose lightmap coordinates are all the same, such as those of the tests' rooms, where its lightmap is mip-mapped: the
// map's own lightmaps are, and take the anisotropy of r_ext_texture_filter_anisotropic. The system's driver gives the
// texel. This records what the driver does now.
TEST(AnisotropicSampling, GivesBlackWithoutDerivativesOnTheDriver) {
    Testing::RendererHost host(
        {.settings = {{"r_realtimeLightingRenderer", "0"}}, .environment = Testing::BindlessDriver()});
    ASSERT_TRUE(glConfig2.textureAnisotropyAvailable);
    std::vector<std::string> black;
    for (GLenum format : {GL_RGBA8, GL_RGB8}) {
        for (float anisotropy : {1.0f, 4.0f}) {
            for (float scale : {0.0f, 1e-7f, 0.05f, 2.0f}) {
                const Texel pixel = Draw({format, anisotropy, scale});
                if (pixel != COLOUR) {
                    EXPECT_EQ(pixel[0] + pixel[1] + pixel[2], 0) << pixel[0] << " " << pixel[1] << " " << pixel[2];
                    black.push_back(Str::Format("%s, anisotropy %g, scale %g", format == GL_RGB8 ? "RGB8" : "RGBA8",
                                                anisotropy, scale));
                }
            }
        }
    }
    EXPECT_THAT(black, testing::ElementsAre("RGBA8, anisotropy 4, scale 0", "RGB8, anisotropy 4, scale 0"));
}

} // namespace
