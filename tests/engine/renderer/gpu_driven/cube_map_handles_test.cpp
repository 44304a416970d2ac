#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "bindless_driver.h"
#include "common/format.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/image/registry.h"

namespace {

using Direction = std::array<float, 3>;
using Texel = std::array<uint8_t, 4>;

// Every texel tells its face and its quarter of the face: red the face, green the quarter.
Texel TexelOf(int face, int quarter) {
    return {static_cast<uint8_t>(40 * face + 20), static_cast<uint8_t>(60 * quarter + 30), 200, 255};
}

/// The face and face coordinates that a direction selects by the GL's cube-map rules: the major axis picks the face,
/// the other two components, divided by it, the place on it.
struct Selection {
    int face;
    float s;
    float t;
};

Selection Select(Direction d) {
    const float ax = std::abs(d[0]), ay = std::abs(d[1]), az = std::abs(d[2]);
    int face = 0;
    float sc = 0, tc = 0, ma = 0;
    if (ax >= ay && ax >= az) {
        face = d[0] > 0 ? 0 : 1;
        sc = d[0] > 0 ? -d[2] : d[2];
        tc = -d[1];
        ma = ax;
    } else if (ay >= az) {
        face = d[1] > 0 ? 2 : 3;
        sc = d[0];
        tc = d[1] > 0 ? d[2] : -d[2];
        ma = ay;
    } else {
        face = d[2] > 0 ? 4 : 5;
        sc = d[2] > 0 ? d[0] : -d[0];
        tc = -d[1];
        ma = az;
    }
    return {face, 0.5f * (sc / ma + 1), 0.5f * (tc / ma + 1)};
}

/// The faces of a cube map of `side` texels a side, each quarter of a face of one texel colour.
std::vector<std::vector<Texel>> MarkedFaces(int side) {
    std::vector<std::vector<Texel>> faces(6, std::vector<Texel>(side * side));
    for (int face = 0; face < 6; face++) {
        for (int y = 0; y < side; y++) {
            for (int x = 0; x < side; x++)
                faces[face][y * side + x] = TexelOf(face, (2 * x / side) + 2 * (2 * y / side));
        }
    }
    return faces;
}

/// A cube map of two by two texels a face made with the least GL: sampled at the texel nearest, without levels below
/// the first.
GLuint PlainCube() {
    GLuint cube = 0;
    glGenTextures(1, &cube);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    glTexStorage2D(GL_TEXTURE_CUBE_MAP, 1, GL_RGBA8, 2, 2);
    const auto faces = MarkedFaces(2);
    for (int face = 0; face < 6; face++) {
        glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE,
                        faces[face].data());
    }
    for (GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
        glTexParameteri(GL_TEXTURE_CUBE_MAP, filter, GL_NEAREST);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_CUBE_MAP, wrap, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return cube;
}

constexpr size_t WAYS = 6;
constexpr const char* WAY_NAMES[WAYS] = {"bound",           "through a handle in a vector",
                                         "bound, with gradients", "through a handle in a vector, with gradients",
                                         "through a bindless sampler",   "through a bindless sampler, with gradients"};

// Each direction is sampled through the unit and through the handle, once at the first level and once with the
// gradients that the sky passes.
constexpr const char* SAMPLER = R"(#version 450
#extension GL_ARB_bindless_texture : require
layout(local_size_x = 1) in;
layout(binding = 0) uniform samplerCube u_Bound;
uniform uvec2 u_Handle;
layout(bindless_sampler) uniform samplerCube u_Handled;
layout(std430, binding = 0) readonly buffer Directions { vec4 directions[]; };
layout(std430, binding = 1) writeonly buffer Colors { vec4 colors[]; };
void main() {
    const uint WAYS = 6;
    uint i = gl_GlobalInvocationID.x;
    vec3 d = directions[i].xyz;
    samplerCube handle = samplerCube(u_Handle);
    colors[WAYS * i + 0] = textureLod(u_Bound, d, 0.0);
    colors[WAYS * i + 1] = textureLod(handle, d, 0.0);
    colors[WAYS * i + 2] = textureGrad(u_Bound, d, vec3(0.0), vec3(0.0));
    colors[WAYS * i + 3] = textureGrad(handle, d, vec3(0.0), vec3(0.0));
    colors[WAYS * i + 4] = textureLod(u_Handled, d, 0.0);
    colors[WAYS * i + 5] = textureGrad(u_Handled, d, vec3(0.0), vec3(0.0));
}
)";

GLuint ComputeProgram(const char* source) {
    const GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint done = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &done);
    std::string log(4096, '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    EXPECT_TRUE(done) << log;
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glGetProgramiv(program, GL_LINK_STATUS, &done);
    EXPECT_TRUE(done);
    glDeleteShader(shader);
    return program;
}

GLuint StorageBuffer(GLuint binding, size_t size, const void* data) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, buffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(size), data, GL_STATIC_DRAW);
    return buffer;
}

/// Each direction's colours: through the unit and the handle at the first level, then the same with gradients.
std::vector<std::array<Texel, WAYS>> SampleBothWays(GLuint cube, const std::vector<Direction>& directions) {
    const GLuint program = ComputeProgram(SAMPLER);
    const GLuint64 handle = glGetTextureHandleARB(cube);
    glMakeTextureHandleResidentARB(handle);

    std::vector<float> packed;
    for (const Direction& d : directions)
        packed.insert(packed.end(), {d[0], d[1], d[2], 0});
    const GLuint in = StorageBuffer(0, packed.size() * sizeof(float), packed.data());
    std::vector<float> colors(directions.size() * WAYS * 4);
    const GLuint out = StorageBuffer(1, colors.size() * sizeof(float), nullptr);

    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    glUniform2ui(glGetUniformLocation(program, "u_Handle"), static_cast<GLuint>(handle),
                 static_cast<GLuint>(handle >> 32));
    glUniformHandleui64ARB(glGetUniformLocation(program, "u_Handled"), handle);
    glDispatchCompute(static_cast<GLuint>(directions.size()), 1, 1);
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, out);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(colors.size() * sizeof(float)),
                       colors.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glMakeTextureHandleNonResidentARB(handle);
    glUseProgram(0);
    glDeleteBuffers(1, &in);
    glDeleteBuffers(1, &out);
    glDeleteProgram(program);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

    std::vector<std::array<Texel, WAYS>> sampled(directions.size());
    for (size_t i = 0; i < colors.size(); i++)
        sampled[i / (WAYS * 4)][i / 4 % WAYS][i % 4] = static_cast<uint8_t>(std::lround(colors[i] * 255));
    return sampled;
}

std::string Describe(const Texel& texel) {
    const int face = (texel[0] - 20) / 40, quarter = (texel[1] - 30) / 60;
    return Str::Format("face %d quarter %d (%d %d %d %d)", face, quarter, int(texel[0]), int(texel[1]), int(texel[2]),
                       int(texel[3]));
}

// Directions on every face, off the axes and near the edges, with the sky's (1, 0, +-0.4) among them.
const std::vector<Direction> DIRECTIONS{
    {1, 0, 0.4f},      {1, 0, -0.4f},      {1, 0.1f, 0.4f},   {1, -0.1f, -0.4f},  {-1, 0.3f, 0.2f},
    {-1, -0.3f, -0.6f}, {0.3f, 1, 0.2f},   {-0.2f, 1, -0.7f}, {0.3f, -1, 0.2f},   {-0.2f, -1, -0.7f},
    {0.3f, 0.2f, 1},    {-0.6f, -0.4f, 1}, {0.3f, 0.2f, -1},  {-0.6f, -0.4f, -1}, {1, 0.9f, 0.95f},
    {0.9f, 0.95f, 1},   {0.5f, 0.5f, 0.8f}, {0.5f, 0.5f, 1.2f}, {1, 0, 0},        {0, 0, 1}};

/// Holds every way of sampling to the texel that GL's rules select. Within half a texel of a line between quarters
/// the quarter is not held, nor the face within half a texel of its edge, where filters may blend in a neighbour.
void ExpectTheSelectedTexels(GLuint cube, int side) {
    const auto sampled = SampleBothWays(cube, DIRECTIONS);
    const float margin = 0.5f / static_cast<float>(side) + 1e-3f;
    const auto near = [&](float c, float line) { return std::abs(c - line) < margin; };
    const auto quarterOf = [](float c) { return c < 0.5f ? 0 : 1; };
    for (size_t i = 0; i < DIRECTIONS.size(); i++) {
        const Direction d = DIRECTIONS[i];
        const Selection at = Select(d);
        const bool onALine = near(at.s, 0.5f) || near(at.t, 0.5f);
        const bool onAnEdge = near(at.s, 0) || near(at.s, 1) || near(at.t, 0) || near(at.t, 1);
        const Texel expected = TexelOf(at.face, quarterOf(at.s) + 2 * quarterOf(at.t));
        for (size_t way = 0; way < WAYS; way++) {
            const Texel got = sampled[i][way];
            const std::string where = Str::Format("(%g %g %g) %s: %s, wanted %s", d[0], d[1], d[2], WAY_NAMES[way],
                                                  Describe(got), Describe(expected));
            if (!onAnEdge) {
                EXPECT_EQ(got[0], expected[0]) << where;
            }
            if (!onALine && !onAnEdge) {
                EXPECT_EQ(got[1], expected[1]) << where;
            }
        }
    }
}

Testing::RendererHost::Options OnTheDriver() {
    return {.settings = {{"r_realtimeLightingRenderer", "0"}}, .environment = Testing::BindlessDriver()};
}

// The driver samples a cube map through a handle as through a unit: the same faces, and the same places on them.
TEST(CubeMapHandles, SampleTheTexelsThatGlSelects) {
    Testing::RendererHost host(OnTheDriver());
    ASSERT_TRUE(glConfig2.bindlessTexturesAvailable);
    GLuint cube = PlainCube();
    ExpectTheSelectedTexels(cube, 2);
    glDeleteTextures(1, &cube);
}

// So does a cube map that the renderer makes as it makes a sky box: mutable storage, a chain of levels, linear filters.
TEST(CubeMapHandles, SampleASkyBoxAsItsUnitDoes) {
    Testing::RendererHost host(OnTheDriver());
    constexpr int SIDE = 16;
    const auto faces = MarkedFaces(SIDE);
    std::vector<ByteSpan> levels;
    for (const auto& face : faces)
        levels.push_back(std::as_bytes(std::span(face)));
    const image_t* box = R_CreateCubeImage("marked", levels, SIDE, SIDE, {.wrapType = WRAP_EDGE_CLAMP});
    ASSERT_NE(box, nullptr);
    ExpectTheSelectedTexels(box->glTextureName, SIDE);
}

} // namespace
