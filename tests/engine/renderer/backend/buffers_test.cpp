/*
 * Checks how vertices are packed into buffers, how buffers and framebuffers are listed, and which
 * misuses are reported. The packing tests call R_PackVertices without a renderer and read its
 * bytes back through the returned layout. The others start a RendererHost, whose own buffers and
 * framebuffers are already in the lists, so the expected tables hold these as well as what a test
 * creates. Some faults drop with a message, others only write to the log and let the test go on.
 */
#include "engine/renderer/gl/buffers.h"

#include <gmock/gmock.h>

#include <cstring>

#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/gl/state.h"
#include "support/drop.h"
#include "support/renderer/renderer_host.h"

namespace {

using namespace Testing;
using testing::HasSubstr;

// Finds the value by the layout's own offset, frame step and stride, so a wrong layout fails a
// test just as wrong bytes do. It uses memcpy since the address need not be aligned for T. at()
// checks the first byte only, so T must not be wider than the room the attribute takes.
template <typename T>
T ValueAt(const PackedVertices& packed, AttributeIndex slot, size_t vertex, size_t frame = 0) {
    const vboAttributeLayout_t& layout = packed.layout.attribs[slot];
    T value;
    std::memcpy(&value, &packed.data.at(layout.offset + frame * layout.frameStep + vertex * layout.stride), sizeof(T));
    return value;
}

TEST(Buffers, VerticesAreInterleavedAndConverted) {
    using Shorts = std::array<uint16_t, 3>;
    // With 3 vertices and 2 frames, an attribute with frames reads all six values, frame by frame;
    // the texture coordinates read the first three.
    const Vec3 values[] = {{1, -2, 0.9999f}, {0, 0.5, 0}, {1, 1, 1}, {-1, 0, 1}, {0, 0, 0}, {0.25, -1, 1}};
    // The colour and the bone factors have a stride of 0, which gives the same source value to
    // each vertex, so three bytes of colour are enough.
    const uint8_t color[] = {1, 2, 3};
    const vertexAttributeSpec_t specs[] = {
        {ATTR_INDEX_TEXCOORD, GL_FLOAT, GL_HALF_FLOAT, values, 3, sizeof(Vec3)},
        {ATTR_INDEX_POSITION, GL_FLOAT, GL_FLOAT, values, 3, sizeof(Vec3), ATTR_OPTION_HAS_FRAMES},
        {ATTR_INDEX_COLOR, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, color, 3, 0},
        {ATTR_INDEX_QTANGENT, GL_FLOAT, GL_SHORT, values, 3, sizeof(Vec3),
         ATTR_OPTION_HAS_FRAMES | ATTR_OPTION_NORMALIZE},
        {ATTR_INDEX_BONE_FACTORS, GL_FLOAT, GL_UNSIGNED_SHORT, values + 1, 3, 0, ATTR_OPTION_NORMALIZE},
    };

    const PackedVertices packed = R_PackVertices(specs, 3, 2, true);
    EXPECT_EQ(packed.layout.attribBits, 0x1Fu);
    EXPECT_EQ(packed.data.size(), 64 + 2 * 3 * 20u);
    // A vertex in a frame takes 20 bytes, 12 for the position and 8 for the three shorts, which
    // hence start 12 bytes into the part with frames.
    EXPECT_EQ(packed.layout.attribs[ATTR_INDEX_QTANGENT].offset, 64 + 12u);
    // Halves are cut, not rounded: 0.9999 becomes 0x3BFF, about 0.9995, though 1.0 is nearer.
    EXPECT_EQ(ValueAt<Shorts>(packed, ATTR_INDEX_TEXCOORD, 0), (Shorts{0x3C00, 0xC000, 0x3BFF}));
    EXPECT_EQ(ValueAt<Vec3>(packed, ATTR_INDEX_POSITION, 2, 1), values[5]);
    EXPECT_EQ(ValueAt<uint32_t>(packed, ATTR_INDEX_COLOR, 2), 0x030201u);
    // Normalized values are rounded: 0.25 * 32767 = 8191.75 gives 8192, and in the next check 0.5
    // * 65535 = 32767.5 gives 32768.
    EXPECT_EQ(ValueAt<Shorts>(packed, ATTR_INDEX_QTANGENT, 2, 1), (Shorts{8192, uint16_t(-32767), 32767}));
    EXPECT_EQ(ValueAt<Shorts>(packed, ATTR_INDEX_BONE_FACTORS, 1), (Shorts{0, 32768, 0}));

    const PackedVertices wide = R_PackVertices(specs, 3, 2, false);
    EXPECT_EQ(wide.layout.attribs[ATTR_INDEX_TEXCOORD].type, GLenum{GL_FLOAT});
    EXPECT_EQ(ValueAt<Vec3>(wide, ATTR_INDEX_TEXCOORD, 1), values[1]);
}

TEST(Buffers, ManyVerticesArePackedWholeWithEachFrame) {
    // More vertices than are packed at a time, and not a whole number of such runs.
    constexpr size_t VERTICES = 1300, FRAMES = 2;
    std::vector<Vec3> positions(VERTICES * FRAMES);
    std::vector<uint32_t> colors(VERTICES);
    for (size_t i = 0; i < positions.size(); i++)
        positions[i] = {float(i), -float(i), 0.5f};
    // An odd multiplier maps distinct numbers to distinct 32-bit values, so a vertex with
    // another's colour is noticed.
    for (size_t i = 0; i < VERTICES; i++)
        colors[i] = uint32_t(i * 2654435761u);
    const vertexAttributeSpec_t specs[] = {
        {ATTR_INDEX_POSITION, GL_FLOAT, GL_FLOAT, positions.data(), 3, sizeof(Vec3), ATTR_OPTION_HAS_FRAMES},
        {ATTR_INDEX_COLOR, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, colors.data(), 4, sizeof(uint32_t)},
    };

    const PackedVertices packed = R_PackVertices(specs, VERTICES, FRAMES, true);
    for (size_t vertex = 0; vertex < VERTICES; vertex++) {
        ASSERT_EQ(ValueAt<uint32_t>(packed, ATTR_INDEX_COLOR, vertex), colors[vertex]) << vertex;
        for (size_t frame = 0; frame < FRAMES; frame++) {
            // The source holds whole frames one after the other: vertex 5 of frame 1 is
            // positions[1305].
            ASSERT_EQ(ValueAt<Vec3>(packed, ATTR_INDEX_POSITION, vertex, frame), positions[frame * VERTICES + vertex])
                << vertex << ", frame " << frame;
        }
    }
}

TEST(Buffers, AreListedWithTheirSizes) {
    RendererHost host;
    EXPECT_EQ(R_CreateStaticIBO("none", {}), nullptr);
    // 131072 triangles of 12 bytes make the 1.50 MB listed below.
    R_CreateStaticIBO2("large", std::vector<srfTriangle_t>(131072));
    R_CreateStaticVBO("empty", {}, 0);
    EXPECT_EQ(RunCommands("listVBOs"),
              " size          name\n"
              "----------------------------------------------------------\n"
              "3.99 MB tessVertexArray_VBO\n"
              "0.00 MB generic_VBO\n"
              "0.00 MB lighttile_VBO\n"
              "0.00 MB empty\n"
              "4.00 MB tessVertexArray_IBO\n"
              "0.00 MB generic_IBO\n"
              "1.50 MB large\n"
              " 4 total VBOs\n"
              " 4.00 MB total vertices memory\n"
              " 3 total IBOs\n"
              " 5.50 MB total triangle indices memory");
    EXPECT_EQ(DropMessage([] { R_BindVBO(nullptr); }), "R_BindNullVBO: NULL vbo");
    EXPECT_EQ(DropMessage([] { R_BindIBO(nullptr); }), "R_BindIBO: NULL ibo");
}

TEST(Framebuffers, FollowTheFeaturesAndAreComplete) {
    RendererHost host({.settings = {{"r_bloom", "1"}}});
    EXPECT_EQ(RunCommands("listFBOs"),
              "             size       name\n"
              "----------------------------------------------------------\n"
              "     0:  320  240 _main[0]\n"
              "     1:  320  240 _main[1]\n"
              "     2:   80   60 _depthtile1\n"
              "     3:   20   15 _depthtile2\n"
              "     4:   20   15 _lighttile\n"
              "     5:  320  240 _portalRender\n"
              "     6:   80   60 _contrastRender\n"
              "     7:   80   60 _bloomRender0\n"
              "     8:   80   60 _bloomRender1\n"
              " 9 FBOs");

    host.Restart(
        {{"r_bloom", "0"}, {"r_realtimeLightingRenderer", "0"}, {"cg_shadows", "6"}, {"r_evsmPostProcess", "1"}});
    // The portal target is the last, number 12 of 13, so with bloom off there are no bloom targets
    // after it.
    EXPECT_THAT(RunCommands("listFBOs"),
                HasSubstr("    11: 1024 1024 _sunShadowMap4\n    12:  320  240 _portalRender\n 13"));
    EXPECT_FALSE(host.Log().Contains("R_CheckFBO"));
}

TEST(Framebuffers, FaultsAreReported) {
    RendererHost host;
    const std::string longest(63, 'n');
    EXPECT_EQ(DropMessage([&] { R_CreateFBO(longest + 'n', 1, 1); }), "R_CreateFBO: \"" + longest + "n\" is too long");
    EXPECT_EQ(DropMessage([] { R_CreateFBO("a", 0, 1); }), "R_CreateFBO: bad width 0");
    EXPECT_THAT(DropMessage([] { R_CreateFBO("a", 1, glConfig2.maxRenderbufferSize + 1); }), HasSubstr("bad height"));

    R_BindFBO(trTargets.mainFBO[1]);
    R_CheckFBO(R_CreateFBO(longest, 1, 1));
    R_AttachFBOTexture2D(GL_TEXTURE_2D, 0, -1);
    R_AttachFBOTexture2D(GL_TEXTURE_3D, 0, 0);
    EXPECT_TRUE(host.Log().Contains(longest + ") Framebuffer incomplete, missing attachment"));
    EXPECT_TRUE(host.Log().Contains("R_AttachFBOTexture2D: invalid attachment index -1"));
    EXPECT_TRUE(host.Log().Contains("R_AttachFBOTexture2D: invalid target " + std::to_string(GL_TEXTURE_3D)));
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // Checking a framebuffer, and failing to attach to one, must leave the earlier binding in
    // place.
    EXPECT_EQ(GLuint(bound), trTargets.mainFBO[1]->frameBuffer.Get());

    EXPECT_EQ(DropMessage([] {
                  // The host's own framebuffers already take places, so MAX_FBOS more must overrun
                  // the table. Equal names are no fault.
                  for (size_t i = 0; i < MAX_FBOS; i++)
                      R_CreateFBO("a", 1, 1);
              }),
              "R_CreateFBO: MAX_FBOS hit");
    EXPECT_THAT(RunCommands("listFBOs"), testing::EndsWith(" 64 FBOs"));
}

} // namespace
