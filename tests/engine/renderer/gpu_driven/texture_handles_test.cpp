#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "bindless_driver.h"
#include "common/format.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "support/renderer/small_programs.h"

namespace {

using Texel = std::array<uint8_t, 4>;

constexpr int COUNT = 6;

Texel ColourOf(int texture) {
    return {static_cast<uint8_t>(40 * texture + 15), static_cast<uint8_t>(250 - 40 * texture),
            static_cast<uint8_t>(100 + 20 * texture), 255};
}

std::string Describe(const Texel& texel) {
    return Str::Format("%d %d %d %d", int(texel[0]), int(texel[1]), int(texel[2]), int(texel[3]));
}

// Texture i is on unit i and has the handle handles[i]; the bindless sampler uniforms are set to the handles.
constexpr const char* HEADER = "#version 450\n#extension GL_ARB_bindless_texture : require\n#define COUNT 6\n";
constexpr const char* SAMPLING = R"(
layout(binding = 0) uniform sampler2D u_Bound[COUNT];
uniform uvec2 u_Handles[COUNT];
layout(bindless_sampler) uniform sampler2D u_Handled0, u_Handled1, u_Handled2, u_Handled3, u_Handled4, u_Handled5;
layout(std430, binding = 0) readonly buffer Handles { uvec2 handles[]; };
layout(std430, binding = 1) writeonly buffer Colors { vec4 colors[]; };
vec4 Handled(int i) {
    switch (i) {
    case 0: return textureLod(u_Handled0, vec2(0.5), 0.0);
    case 1: return textureLod(u_Handled1, vec2(0.5), 0.0);
    case 2: return textureLod(u_Handled2, vec2(0.5), 0.0);
    case 3: return textureLod(u_Handled3, vec2(0.5), 0.0);
    case 4: return textureLod(u_Handled4, vec2(0.5), 0.0);
    default: return textureLod(u_Handled5, vec2(0.5), 0.0);
    }
}
void main() {
    for (int i = 0; i < COUNT; i++) {
        colors[WAYS * i + 0] = textureLod(u_Bound[i], vec2(0.5), 0.0);
        colors[WAYS * i + 1] = textureLod(sampler2D(u_Handles[i]), vec2(0.5), 0.0);
        colors[WAYS * i + 2] = textureLod(sampler2D(handles[i]), vec2(0.5), 0.0);
        colors[WAYS * i + 3] = Handled(i);
    }
}
)";
const std::vector<const char*> WAYS = {"through its unit", "through a handle in a vector uniform",
                                       "through a handle in a buffer", "through a bindless sampler uniform"};

/// The sampling as a compute program, or as the fragment stage of a program that draws one point.
GLuint Program(bool fragment) {
    const std::string header = HEADER + Str::Format("#define WAYS %d\n", int(WAYS.size()));
    if (fragment)
        return Testing::LinkProgram({{GL_VERTEX_SHADER, header + "void main() { gl_Position = vec4(0, 0, 0, 1); }\n"},
                                     {GL_FRAGMENT_SHADER, header + SAMPLING}});
    return Testing::LinkProgram({{GL_COMPUTE_SHADER, header + "layout(local_size_x = 1) in;\n" + SAMPLING}});
}

/// A texture of one texel, made with the least GL.
GLuint Texture(const Texel& colour) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, colour.data());
    for (GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
        glTexParameteri(GL_TEXTURE_2D, filter, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

/// Sets the program's handles; `units`, unless empty, gives the unit that each bindless sampler uniform is tied to
/// first, as the renderer's programs tie theirs.
void SetHandles(GLuint program, const std::vector<GLuint64>& handles, const std::vector<int>& units) {
    glUseProgram(program);
    for (int i = 0; i < COUNT; i++) {
        glUniform2ui(glGetUniformLocation(program, Str::Format("u_Handles[%d]", i).c_str()),
                     static_cast<GLuint>(handles[i]), static_cast<GLuint>(handles[i] >> 32));
        const GLint handled = glGetUniformLocation(program, Str::Format("u_Handled%d", i).c_str());
        if (!units.empty())
            glUniform1i(handled, units[i]);
        glUniformHandleui64ARB(handled, handles[i]);
    }
}

void Run(bool fragment) {
    if (!fragment) {
        glDispatchCompute(1, 1, 1);
        return;
    }
    glDrawArrays(GL_POINTS, 0, 1);
}

/// What each texture gave each way. The fragment program samples a second time after another program drew, with
/// its uniforms as they were set before, as the renderer's programs sample from frame to frame.
std::vector<std::vector<Texel>> Sample(const std::vector<GLuint>& textures, const std::vector<GLuint64>& handles,
                                       bool fragment, const std::vector<int>& units = {}) {
    std::vector<GLuint> packed;
    for (int i = 0; i < COUNT; i++) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        packed.insert(packed.end(), {static_cast<GLuint>(handles[i]), static_cast<GLuint>(handles[i] >> 32)});
    }
    GLuint buffers[2], vertexArray = 0;
    glGenBuffers(2, buffers);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers[0]);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(packed.size() * 4), packed.data(), GL_STATIC_DRAW);
    std::vector<float> colors(COUNT * WAYS.size() * 4);
    const auto size = static_cast<GLsizeiptr>(colors.size() * sizeof(float));
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffers[1]);
    glBufferData(GL_SHADER_STORAGE_BUFFER, size, nullptr, GL_STATIC_DRAW);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (GLenum test : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST})
        glDisable(test);

    const GLuint program = Program(fragment);
    SetHandles(program, handles, units);
    Run(fragment);
    if (fragment) {
        const GLuint other = Program(true);
        std::vector<GLuint64> reversed(handles.rbegin(), handles.rend());
        SetHandles(other, reversed, {});
        Run(true);
        glUseProgram(program);
        glBufferData(GL_SHADER_STORAGE_BUFFER, size, nullptr, GL_STATIC_DRAW);
        Run(true);
        glDeleteProgram(other);
    }
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, size, colors.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glUseProgram(0);
    glDeleteProgram(program);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(2, buffers);
    for (int i = 0; i < COUNT; i++) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);

    std::vector<std::vector<Texel>> sampled(COUNT, std::vector<Texel>(WAYS.size()));
    for (size_t i = 0; i < colors.size(); i++)
        sampled[i / (WAYS.size() * 4)][i / 4 % WAYS.size()][i % 4] = static_cast<uint8_t>(std::lround(colors[i] * 255));
    return sampled;
}

// The driver gives out small handles and takes back freed ones only after a while: the rounds go on until one hands
// out a value that an earlier round freed, and the first round that does so starts with it. Whatever handle a
// texture gets, the first of the process or the first after all were freed included, it samples its own texels.
TEST(TextureHandles, SampleTheirOwnTexturesAlsoWhenGivenOutAgain) {
    Testing::RendererHost host(
        {.settings = {{"r_realtimeLightingRenderer", "0"}}, .environment = Testing::BindlessDriver()});
    ASSERT_TRUE(glConfig2.bindlessTexturesAvailable);
    // The order in which the textures are given handles and made resident.
    const std::vector<std::vector<int>> orders = {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {2, 0, 4, 1, 5, 3}};
    std::vector<GLuint64> givenOut;
    bool firstGivenOutAgain = false;
    for (int round = 0; round < 20 && !firstGivenOutAgain; round++) {
        SCOPED_TRACE(Str::Format("round %d", round));
        const std::vector<int>& order = orders[round % orders.size()];
        std::vector<GLuint> textures;
        for (int i = 0; i < COUNT; i++)
            textures.push_back(Texture(ColourOf(i)));
        std::vector<GLuint64> handles(COUNT);
        for (int i : order) {
            handles[i] = glGetTextureHandleARB(textures[i]);
            ASSERT_NE(handles[i], 0u);
            glMakeTextureHandleResidentARB(handles[i]);
        }
        firstGivenOutAgain = std::ranges::find(givenOut, handles[order[0]]) != givenOut.end();
        givenOut.insert(givenOut.end(), handles.begin(), handles.end());

        for (bool fragment : {false, true}) {
            const auto sampled = Sample(textures, handles, fragment);
            for (int i = 0; i < COUNT; i++) {
                for (size_t way = 0; way < WAYS.size(); way++) {
                    EXPECT_EQ(Describe(sampled[i][way]), Describe(ColourOf(i)))
                        << "texture " << i << " of handle " << handles[i] << " " << WAYS[way]
                        << (fragment ? " in a fragment program" : " in a compute program");
                }
            }
        }
        for (GLuint64 handle : handles)
            glMakeTextureHandleNonResidentARB(handle);
        glDeleteTextures(COUNT, textures.data());
    }
    EXPECT_TRUE(firstGivenOutAgain) << "no handle was given out again";
}

// A fault of the driver: a bindless sampler uniform that was tied to a unit keeps sampling that unit when it is then
// set to a handle whose value is the unit's number, as if the value had not changed. Set to any other handle, it
// samples the handle's texture. The renderer ties every sampler uniform of its programs to a unit, so a texture whose
// handle has the number of the unit samples what is bound there instead. This records what the driver does now.
TEST(TextureHandles, TiedToTheUnitOfTheirNumberSampleThatUnitOnTheDriver) {
    Testing::RendererHost host(
        {.settings = {{"r_realtimeLightingRenderer", "0"}}, .environment = Testing::BindlessDriver()});
    std::vector<GLuint> textures;
    std::vector<GLuint64> handles;
    for (int i = 0; i < COUNT; i++) {
        textures.push_back(Texture(ColourOf(i)));
        handles.push_back(glGetTextureHandleARB(textures.back()));
        glMakeTextureHandleResidentARB(handles.back());
    }
    // Each sampler is tied to the unit of its handle's number where one holds a texture, else to another.
    std::vector<int> units, unitOfTheNumber;
    for (int i = 0; i < COUNT; i++) {
        const bool named = handles[i] < COUNT && handles[i] != static_cast<GLuint64>(i);
        units.push_back(named ? static_cast<int>(handles[i]) : (i + 1) % COUNT);
        if (named)
            unitOfTheNumber.push_back(i);
    }
    ASSERT_FALSE(unitOfTheNumber.empty()) << "the driver gave out no handle of a unit's number";
    const auto sampled = Sample(textures, handles, false, units);
    for (int i = 0; i < COUNT; i++) {
        const bool named = std::ranges::find(unitOfTheNumber, i) != unitOfTheNumber.end();
        EXPECT_EQ(Describe(sampled[i][3]), Describe(ColourOf(named ? units[i] : i)))
            << "texture " << i << " of handle " << handles[i] << ", its sampler tied to unit " << units[i];
    }
    for (GLuint64 handle : handles)
        glMakeTextureHandleNonResidentARB(handle);
    glDeleteTextures(COUNT, textures.data());
}

} // namespace
