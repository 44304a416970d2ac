#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "support/renderer/renderer_host.h"
#include "support/renderer/small_programs.h"

namespace {

constexpr int TEXTURE_SIDE = 256;

// The texture stretched along x `u_Stretch` times as far as along y.
constexpr const char* FRAGMENT = R"(#version 330
uniform sampler2D u_Map;
uniform float u_Stretch;
out vec4 color;
void main() {
    color = texture(u_Map, vec2(u_Stretch, 1.0) * gl_FragCoord.xy / 256.0);
}
)";

/// A texture with every level, in stripes, sampled as the renderer samples its mip-mapped images.
GLuint StripedTexture(float anisotropy) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    std::vector<uint8_t> texels(4 * TEXTURE_SIDE * TEXTURE_SIDE);
    for (size_t i = 0; i < texels.size(); i++)
        texels[i] = (i / 4) % 2 ? 255 : 0;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, TEXTURE_SIDE, TEXTURE_SIDE, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    return texture;
}

/// The milliseconds that the driver takes to fill a target of 32 x 32 pixels once, sampling the texture so stretched.
double DrawMilliseconds(float anisotropy, float stretch) {
    const GLuint program =
        Testing::LinkProgram({{GL_VERTEX_SHADER, Testing::WHOLE_TARGET_VERTICES}, {GL_FRAGMENT_SHADER, FRAGMENT}});
    const GLuint texture = StripedTexture(anisotropy);
    const Testing::SmallTarget target(32);
    Testing::UseSampling(program, texture, "u_Stretch", stretch);

    // The first draw also builds the driver's code for the program.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
    // The least of a few draws, so that a busy machine cannot lengthen a short draw against a long one.
    double least = 0;
    for (int draw = 0; draw < 3; draw++) {
        const auto start = std::chrono::steady_clock::now();
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glFinish();
        const std::chrono::duration<double, std::milli> taken = std::chrono::steady_clock::now() - start;
        least = draw == 0 ? taken.count() : std::min(least, taken.count());
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glUseProgram(0);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    return least;
}

// A fault of the system's driver: with anisotropic filtering, the work for a pixel grows with how far the texture is
// stretched across it, not with the anisotropy asked for, where the extension allows at most as many samples as the
// anisotropy (here 4). Stretched a hundred times further, the draw takes about a hundred times as long; without
// anisotropy it takes no longer. Where a draw gives a few pixels texture coordinates that run away, such as those
// beside a surface that nears its horizon, one draw can take minutes: it is what now and then stalls the light pass of
// the exponential shadow mode on that driver. This records what the driver does now.
TEST(Anisotropy, CostsWithoutBoundOnTheSystemsDriver) {
    Testing::RendererHost host;
    ASSERT_TRUE(glConfig2.textureAnisotropyAvailable);
    const double narrow = DrawMilliseconds(4, 1e3f), wide = DrawMilliseconds(4, 1e5f);
    const double plain = DrawMilliseconds(1, 1e5f);
    EXPECT_GT(wide, 10 * narrow) << narrow << " ms stretched 1000 times, " << wide << " ms 100000 times";
    EXPECT_GT(wide, 100 * plain) << plain << " ms without anisotropy";
}

} // namespace
