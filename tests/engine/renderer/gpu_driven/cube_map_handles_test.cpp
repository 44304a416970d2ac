#include <gmock/gmock.h>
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
#include "support/renderer/small_programs.h"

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

/// A program that samples the cube map at each direction in several ways, one colour a way.
struct Sampling {
    std::vector<const char*> ways;
    /// The body of main(), which fills colors[WAYS * i + way] for direction d.
    const char* body;
};

// Every sampler that a program may take: the cube map on unit 0, the flat texture on unit 1, and both through
// handles. u_Flat is false.
constexpr const char* DECLARATIONS = R"(
layout(local_size_x = 1) in;
layout(binding = 0) uniform samplerCube u_Bound;
layout(binding = 1) uniform sampler2D u_BoundFlat;
uniform uvec2 u_Handle;
layout(bindless_sampler) uniform samplerCube u_Handled;
layout(bindless_sampler) uniform sampler2D u_HandledFlat;
uniform bool u_Flat;
layout(std430, binding = 0) readonly buffer Directions { vec4 directions[]; };
layout(std430, binding = 1) writeonly buffer Colors { vec4 colors[]; };
)";

// The cube map as the only sampler of a program, at the first level and with the gradients that the sky passes.
const Sampling ALONE{
    {"bound", "through a handle in a vector", "bound, with gradients", "through a handle in a vector, with gradients",
     "through a bindless sampler", "through a bindless sampler, with gradients"},
    R"(
    samplerCube handle = samplerCube(u_Handle);
    colors[WAYS * i + 0] = textureLod(u_Bound, d, 0.0);
    colors[WAYS * i + 1] = textureLod(handle, d, 0.0);
    colors[WAYS * i + 2] = textureGrad(u_Bound, d, vec3(0.0), vec3(0.0));
    colors[WAYS * i + 3] = textureGrad(handle, d, vec3(0.0), vec3(0.0));
    colors[WAYS * i + 4] = textureLod(u_Handled, d, 0.0);
    colors[WAYS * i + 5] = textureGrad(u_Handled, d, vec3(0.0), vec3(0.0));
)"};

// The cube map in a program that samples a flat texture too: chosen by a uniform over it, as the sky's program chooses
// between its box and its clouds, or beside it.
const Sampling WITH_A_FLAT{
    {"bound, chosen over a flat texture", "through a bindless sampler, chosen over a flat texture",
     "through a bindless sampler, beside a flat texture"},
    R"(
    colors[WAYS * i + 0] = u_Flat ? textureLod(u_BoundFlat, vec2(0.5), 0.0) : textureLod(u_Bound, d, 0.0);
    colors[WAYS * i + 1] = u_Flat ? textureLod(u_HandledFlat, vec2(0.5), 0.0) : textureLod(u_Handled, d, 0.0);
    colors[WAYS * i + 2] = textureLod(u_Handled, d, 0.0) * textureLod(u_HandledFlat, vec2(0.5), 0.0).a;
)"};

std::string ProgramText(const Sampling& sampling) {
    return Str::Format(
        "#version 450\n#extension GL_ARB_bindless_texture : require\n#define WAYS %d\n%s"
        "void main() {\n    uint i = gl_GlobalInvocationID.x;\n    vec3 d = directions[i].xyz;\n%s}\n",
        int(sampling.ways.size()), DECLARATIONS, sampling.body);
}

GLuint StorageBuffer(GLuint binding, size_t size, const void* data) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, buffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(size), data, GL_STATIC_DRAW);
    return buffer;
}

/// Each direction's colours: through the unit and the handle at the first level, then the same with gradients.
std::vector<std::vector<Texel>> Sample(const Sampling& sampling, GLuint cube,
                                       const std::vector<Direction>& directions) {
    const size_t ways = sampling.ways.size();
    const GLuint program = Testing::LinkProgram({{GL_COMPUTE_SHADER, ProgramText(sampling)}});
    const GLuint64 handle = glGetTextureHandleARB(cube);
    glMakeTextureHandleResidentARB(handle);
    // What the choice could take in place of the cube map, and never does.
    GLuint flat = 0;
    glGenTextures(1, &flat);
    glBindTexture(GL_TEXTURE_2D, flat);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1);
    const Texel black{0, 0, 0, 255};
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
    const GLuint64 flatHandle = glGetTextureHandleARB(flat);
    glMakeTextureHandleResidentARB(flatHandle);

    std::vector<float> packed;
    for (const Direction& d : directions)
        packed.insert(packed.end(), {d[0], d[1], d[2], 0});
    const GLuint in = StorageBuffer(0, packed.size() * sizeof(float), packed.data());
    std::vector<float> colors(directions.size() * ways * 4);
    const GLuint out = StorageBuffer(1, colors.size() * sizeof(float), nullptr);

    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    glUniform2ui(glGetUniformLocation(program, "u_Handle"), static_cast<GLuint>(handle),
                 static_cast<GLuint>(handle >> 32));
    glUniformHandleui64ARB(glGetUniformLocation(program, "u_Handled"), handle);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, flat);
    glUniformHandleui64ARB(glGetUniformLocation(program, "u_HandledFlat"), flatHandle);
    glUniform1i(glGetUniformLocation(program, "u_Flat"), 0);
    glDispatchCompute(static_cast<GLuint>(directions.size()), 1, 1);
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, out);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(colors.size() * sizeof(float)),
                       colors.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glMakeTextureHandleNonResidentARB(handle);
    glMakeTextureHandleNonResidentARB(flatHandle);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &flat);
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glDeleteBuffers(1, &in);
    glDeleteBuffers(1, &out);
    glDeleteProgram(program);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

    std::vector<std::vector<Texel>> sampled(directions.size(), std::vector<Texel>(ways));
    for (size_t i = 0; i < colors.size(); i++)
        sampled[i / (ways * 4)][i / 4 % ways][i % 4] = static_cast<uint8_t>(std::lround(colors[i] * 255));
    return sampled;
}

std::string Describe(const Texel& texel) {
    if (texel[2] != 200 || texel[3] != 255)
        return Str::Format("%d %d %d %d", int(texel[0]), int(texel[1]), int(texel[2]), int(texel[3]));
    return Str::Format("face %d quarter %d", (texel[0] - 20) / 40, (texel[1] - 30) / 60);
}

// Directions on every face, off the axes and near the edges, with the sky's (1, 0, +-0.4) among them.
const std::vector<Direction> DIRECTIONS{{1, 0, 0.4f},       {1, 0, -0.4f},      {1, 0.1f, 0.4f},  {1, -0.1f, -0.4f},
                                        {-1, 0.3f, 0.2f},   {-1, -0.3f, -0.6f}, {0.3f, 1, 0.2f},  {-0.2f, 1, -0.7f},
                                        {0.3f, -1, 0.2f},   {-0.2f, -1, -0.7f}, {0.3f, 0.2f, 1},  {-0.6f, -0.4f, 1},
                                        {0.3f, 0.2f, -1},   {-0.6f, -0.4f, -1}, {1, 0.9f, 0.95f}, {0.9f, 0.95f, 1},
                                        {0.5f, 0.5f, 0.8f}, {0.5f, 0.5f, 1.2f}, {1, 0, 0},        {0, 0, 1}};

/// For each way of sampling, the directions that gave another texel than GL's rules select, with what they gave.
/// Within half a texel of a line between quarters the quarter is not held, nor the face within half a texel of its
/// edge, where filters may blend in a neighbour.
std::vector<std::vector<std::string>> Mismatches(const Sampling& sampling, GLuint cube, int side) {
    const auto sampled = Sample(sampling, cube, DIRECTIONS);
    const float margin = 0.5f / static_cast<float>(side) + 1e-3f;
    const auto near = [&](float c, float line) { return std::abs(c - line) < margin; };
    const auto quarterOf = [](float c) { return c < 0.5f ? 0 : 1; };
    std::vector<std::vector<std::string>> mismatches(sampling.ways.size());
    for (size_t i = 0; i < DIRECTIONS.size(); i++) {
        const Direction d = DIRECTIONS[i];
        const Selection at = Select(d);
        const bool onALine = near(at.s, 0.5f) || near(at.t, 0.5f);
        const bool onAnEdge = near(at.s, 0) || near(at.s, 1) || near(at.t, 0) || near(at.t, 1);
        const Texel expected = TexelOf(at.face, quarterOf(at.s) + 2 * quarterOf(at.t));
        for (size_t way = 0; way < sampling.ways.size(); way++) {
            const Texel got = sampled[i][way];
            if (!onAnEdge && (got[0] != expected[0] || (!onALine && got[1] != expected[1])))
                mismatches[way].push_back(Str::Format("(%g %g %g) %s", d[0], d[1], d[2], Describe(got)));
        }
    }
    return mismatches;
}

void ExpectTheSelectedTexels(const Sampling& sampling, GLuint cube, int side) {
    const auto mismatches = Mismatches(sampling, cube, side);
    for (size_t way = 0; way < sampling.ways.size(); way++)
        EXPECT_THAT(mismatches[way], testing::IsEmpty()) << sampling.ways[way];
}

Testing::RendererHost::Options OnTheDriver() {
    return {.settings = {{"r_realtimeLightingRenderer", "0"}}, .environment = Testing::BindlessDriver()};
}

// The driver samples a cube map through a handle as through a unit: the same faces, and the same places on them.
TEST(CubeMapHandles, SampleTheTexelsThatGlSelects) {
    Testing::RendererHost host(OnTheDriver());
    ASSERT_TRUE(glConfig2.bindlessTexturesAvailable);
    GLuint cube = PlainCube();
    ExpectTheSelectedTexels(ALONE, cube, 2);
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
    ExpectTheSelectedTexels(ALONE, box->glTextureName, SIDE);
}

// A fault of the driver: in a program that samples a flat texture through a handle too, a cube map through a handle
// gives other faces than GL's rules select for directions near the z axis (those with x and y up to about 0.3 of z):
// the face that the direction without its z would select. Through a unit it gives the right ones. It is what makes the
// sky differ with bindless textures. This records what the driver does now.
TEST(CubeMapHandles, GiveOtherFacesOnTheDriverBesideAFlatTexture) {
    Testing::RendererHost host(OnTheDriver());
    GLuint cube = PlainCube();
    const auto mismatches = Mismatches(WITH_A_FLAT, cube, 2);
    glDeleteTextures(1, &cube);
    EXPECT_THAT(mismatches[0], testing::IsEmpty()) << WITH_A_FLAT.ways[0];
    for (size_t way : {1, 2}) {
        EXPECT_THAT(mismatches[way],
                    testing::ElementsAre("(0.3 0.2 1) face 0 quarter 1", "(0.3 0.2 -1) face 0 quarter 1",
                                         "(0.5 0.5 1.2) face 2 quarter 3"))
            << WITH_A_FLAT.ways[way];
    }
}

} // namespace
