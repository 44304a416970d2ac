#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "bindless_driver.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/glsl/setup.h"
#include "engine/renderer/glsl/shader.h"
#include "engine/renderer/glsl/uniforms.h"

namespace {

using Testing::RendererHost;

RendererHost::Options MaterialSystem() {
    return {.settings = {{"r_materialSystem", "1"}, {"r_realtimeLightingRenderer", "0"}},
            .environment = Testing::BindlessDriver()};
}

struct Level {
    int width;
    int height;
    std::vector<float> texels;

    float At(int x, int y) const { return texels[y * width + x]; }
};

/// What the next level of the pyramid holds: each texel the maximum of those below it, a last odd column or row
/// folded into its neighbour.
Level Reduced(const Level& below) {
    Level level{std::max(below.width / 2, 1), std::max(below.height / 2, 1), {}};
    for (int y = 0; y < level.height; y++) {
        for (int x = 0; x < level.width; x++) {
            const int lastX = x == level.width - 1 ? below.width - 1 : 2 * x + 1;
            const int lastY = y == level.height - 1 ? below.height - 1 : 2 * y + 1;
            float depth = 0;
            for (int j = 2 * y; j <= lastY; j++) {
                for (int i = 2 * x; i <= lastX; i++)
                    depth = std::max(depth, below.At(i, j));
            }
            level.texels.push_back(depth);
        }
    }
    return level;
}

GLuint FloatTexture(int width, int height, int levels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, levels, GL_R32F, width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

/// Runs the passes of the depth pyramid as the renderer does, from a depth picture, and reads every level back.
std::vector<Level> GpuPyramid(const Level& depth) {
    const int levels = static_cast<int>(std::floor(std::log2(std::max(depth.width, depth.height)))) + 1;
    const GLuint source = FloatTexture(depth.width, depth.height, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, depth.width, depth.height, GL_RED, GL_FLOAT, depth.texels.data());
    const GLuint pyramid = FloatTexture(depth.width, depth.height, levels);

    GLShader& program = *gl_depthReductionShader;
    program.BindProgram();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    int width = depth.width, height = depth.height;
    for (int level = -1; level + 1 < levels; level++) {
        if (level >= 0) {
            width = std::max(width / 2, 1);
            height = std::max(height / 2, 1);
        }
        // The driver crashes on an image unit with nothing bound, even one that the pass does not read.
        glBindImageTexture(1, pyramid, std::max(level, 0), GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(2, pyramid, level + 1, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        program.Set(u_InitialDepthLevel, level < 0);
        program.Set(u_ViewWidth, static_cast<uint32_t>(width));
        program.Set(u_ViewHeight, static_cast<uint32_t>(height));
        glDispatchCompute((width + 7) / 8, (height + 7) / 8, 1);
        glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
    }

    std::vector<Level> result;
    glBindTexture(GL_TEXTURE_2D, pyramid);
    for (int level = 0; level < levels; level++) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        result.push_back({w, h, std::vector<float>(size_t(w) * h)});
        glGetTexImage(GL_TEXTURE_2D, level, GL_RED, GL_FLOAT, result.back().texels.data());
    }
    glDeleteTextures(1, &source);
    glDeleteTextures(1, &pyramid);
    return result;
}

TEST(DepthPyramid, HoldsTheMaximumOfEveryTexelBelow) {
    RendererHost host(MaterialSystem());
    ASSERT_TRUE(glConfig2.materialSystemInUse);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> depths(0, 1);
    for (auto [width, height] : {std::pair{64, 32}, {37, 23}, {5, 1}, {1, 7}, {9, 9}}) {
        Level depth{width, height, {}};
        for (int i = 0; i < width * height; i++)
            depth.texels.push_back(depths(random));
        const std::vector<Level> pyramid = GpuPyramid(depth);
        Level expected = depth;
        for (size_t level = 0; level < pyramid.size(); level++) {
            EXPECT_EQ(pyramid[level].width, expected.width) << width << 'x' << height << " level " << level;
            EXPECT_EQ(pyramid[level].texels, expected.texels) << width << 'x' << height << " level " << level;
            expected = Reduced(expected);
        }
        EXPECT_EQ(pyramid.back().texels.size(), 1u);
        EXPECT_EQ(pyramid.back().texels[0], *std::max_element(depth.texels.begin(), depth.texels.end()));
    }
}

} // namespace
