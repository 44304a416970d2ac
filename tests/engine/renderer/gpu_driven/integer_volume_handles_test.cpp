#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bindless_driver.h"
#include "common/format.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "support/renderer/small_programs.h"

namespace {

constexpr int LIGHTS = 1024;

// What the tiled light renderer's lit stages do with the light tiles: lists of light numbers in an integer volume,
// read in a loop through a handle, each number choosing a light of a uniform block.
constexpr const char* FRAGMENT = R"(#version 450
#extension GL_ARB_bindless_texture : require
uniform uvec2 u_Tiles;
layout(binding = 0) uniform usampler3D u_BoundTiles;
struct Light { vec4 center; vec4 color; };
layout(std140, binding = 0) uniform u_Lights { Light lights[LIGHTS]; };
out vec4 color;
void main() {
#if defined(HANDLED)
    usampler3D tiles = usampler3D(u_Tiles);
#else
#define tiles u_BoundTiles
#endif
    color = vec4(0.0);
    for (int layer = 0; layer < LAYERS; layer++) {
        uvec4 numbers = texture(tiles, vec3(gl_FragCoord.xy / 16.0, (float(layer) + 0.5) / float(LAYERS)));
        for (int i = 0; i < 16; i++) {
            uint number = (numbers[i / 4] >> uint(8 * (i % 4))) & 255u;
            if (number == 0u)
                break;
            Light light = lights[int(number - 1u) * LAYERS + layer];
            color.rgb += light.color.rgb / (1.0 + length(light.center.xy - gl_FragCoord.xy));
        }
    }
}
)";

/// Draws once with the program, with a volume of light numbers through a unit or a handle and a block of lights, and
/// waits for the driver. Says on the standard error whether the program linked and the draw reported an error, and that
/// the driver has finished.
void DrawLightTiles(bool handled) {
    std::string text = FRAGMENT;
    text.insert(text.find('\n') + 1, std::string(Str::Format("#define LAYERS 4\n#define LIGHTS %d\n", LIGHTS)) +
                                         (handled ? "#define HANDLED\n" : ""));
    const GLuint program =
        Testing::LinkProgram({{GL_VERTEX_SHADER, Testing::WHOLE_TARGET_VERTICES}, {GL_FRAGMENT_SHADER, text}});
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);

    GLuint tiles = 0, lights = 0;
    glGenTextures(1, &tiles);
    glBindTexture(GL_TEXTURE_3D, tiles);
    const std::vector<std::array<uint32_t, 4>> numbers(2 * 2 * 4, {0x0201, 0, 0, 0});
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA32UI, 2, 2, 4, 0, GL_RGBA_INTEGER, GL_UNSIGNED_INT, numbers.data());
    for (GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
        glTexParameteri(GL_TEXTURE_3D, filter, GL_NEAREST);
    const GLuint64 handle = glGetTextureHandleARB(tiles);
    glMakeTextureHandleResidentARB(handle);
    glGenBuffers(1, &lights);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, lights);
    const std::vector<float> block(LIGHTS * 8, 0.5f);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(block.size() * sizeof(float)), block.data(),
                 GL_STATIC_DRAW);

    const Testing::SmallTarget target(16);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_3D, tiles);
    glUniform2ui(glGetUniformLocation(program, "u_Tiles"), static_cast<GLuint>(handle),
                 static_cast<GLuint>(handle >> 32));
    glDrawArrays(GL_TRIANGLES, 0, 3);
    const GLenum error = glGetError();
    std::fprintf(stderr, "linked %d, error %#x\n", linked, error);
    glFinish();
    std::fprintf(stderr, "finished\n");

    glUseProgram(0);
    glMakeTextureHandleNonResidentARB(handle);
    glDeleteTextures(1, &tiles);
    glDeleteBuffers(1, &lights);
    glDeleteProgram(program);
}

#ifdef __SANITIZE_ADDRESS__
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

/// Ends the process with 0 once the draw is done and the renderer is down: the display, which closes at exit, must not
/// close under a live context of this driver, whose threads may still use it.
void DrawOnTheDriver(bool handled) {
    {
        Testing::RendererHost host(
            {.settings = {{"r_realtimeLightingRenderer", "0"}}, .environment = Testing::BindlessDriver()});
        DrawLightTiles(handled);
    }
    std::exit(0);
}

// A fault of the driver, which the engine cannot see coming: a program that reads such a volume through a handle links,
// and its draw reports no error, but the driver then fails to make its pipeline ("vkCreateGraphicsPipelines failed")
// and crashes on its own thread while it draws. Through a unit the same program draws. It is what ends the tiled light
// renderer with bindless textures on that driver, whose lit stages read the light tiles so, and why the tests of the
// GPU-driven path take the other light renderer. This records what the driver does now.
TEST(IntegerVolumeHandles, CrashTheDriverAfterEveryCallHasSucceeded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DrawOnTheDriver(false), testing::ExitedWithCode(0), "linked 1, error 0.*finished");
    // Under the address sanitizer the crash is its report and an exit with status 1.
    const auto crashed = [](int status) {
        return testing::KilledBySignal(SIGSEGV)(status) || (ADDRESS_SANITIZER && testing::ExitedWithCode(1)(status));
    };
    EXPECT_EXIT(DrawOnTheDriver(true), crashed, "linked 1, error 0.*vkCreateGraphicsPipelines failed");
}

} // namespace
