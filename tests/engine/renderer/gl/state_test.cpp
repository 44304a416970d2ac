/*
 * Calls the engine's GL state setters against a live context and reads the outcome back from GL
 * itself, so that a value kept wrongly in glState shows up as a mismatch. Each test opens its own
 * RendererHost before the first call, which gives it a context to work on. Refused calls are run
 * through DropMessage, which hands back the message for comparison.
 */
#include "engine/renderer/gl/state.h"

#include <gtest/gtest.h>

#include "engine/renderer/gl/object.h"
#include "support/drop.h"
#include "support/renderer/renderer_host.h"

namespace {

using Testing::DropMessage;
using Testing::RendererHost;

/// The first value of a piece of GL state.
int Query(GLenum name) {
    // Some names answer with several values, GL_COLOR_WRITEMASK with four, and GL would write past
    // a single int. The first of these is red, so a colour mask is judged by its red part.
    std::array<GLint, 4> values{};
    glGetIntegerv(name, values.data());
    return values[0];
}

TEST(GLState, EachWordReachesGLWhateverCameBefore) {
    const struct {
        uint32_t bits;
        std::map<GLenum, int> expected;
    } cases[] = {
        {STATE_SRCBLEND_ZERO | STATE_DSTBLEND_ZERO, {{GL_BLEND, 1}, {GL_BLEND_SRC_RGB, GL_ZERO}}},
        {STATE_DEFAULT,
         {{GL_BLEND, 0},
          {GL_DEPTH_TEST, 1},
          {GL_DEPTH_WRITEMASK, 1},
          {GL_DEPTH_FUNC, GL_LEQUAL},
          {GL_COLOR_WRITEMASK, 1},
          {GL_POLYGON_MODE, GL_FILL}}},
        {0x84010, {{GL_BLEND_SRC_RGB, GL_SRC_ALPHA}, {GL_BLEND_DST_RGB, GL_ONE_MINUS_SRC_ALPHA}, {GL_DEPTH_TEST, 0}}},
        {STATE_SRCBLEND_ALPHA_SATURATE | STATE_DSTBLEND_ONE_MINUS_DST_ALPHA | STATE_DEPTHFUNC_EQUAL,
         {{GL_BLEND_SRC_RGB, GL_SRC_ALPHA_SATURATE},
          {GL_BLEND_DST_RGB, GL_ONE_MINUS_DST_ALPHA},
          {GL_DEPTH_FUNC, GL_EQUAL},
          {GL_DEPTH_WRITEMASK, 0}}},
        {STATE_DEPTHFUNC_BITS | STATE_POLYMODE_LINE | STATE_REDMASK_FALSE | STATE_ATEST_GT_ENT,
         {{GL_DEPTH_FUNC, GL_LEQUAL}, {GL_POLYGON_MODE, GL_LINE}, {GL_COLOR_WRITEMASK, 0}}},
    };
    RendererHost host;
    // All 25 ordered pairs are run, a word after itself included, because a setter that applies
    // just the difference could leave a value over from the word before.
    for (const auto& before : cases) {
        for (const auto& c : cases) {
            GL_State(before.bits);
            GL_State(c.bits);
            for (auto [name, value] : c.expected)
                EXPECT_EQ(Query(name), value) << std::hex << name << " of " << c.bits << " after " << before.bits;
        }
    }
}

TEST(GLState, LockedBitsAndInvalidWordsChangeNothing) {
    RendererHost host;
    GL_State(STATE_COLORMASK_BITS);
    // The mask locks the colour bits, so STATE_DEFAULT switches depth writes on but leaves colour
    // writes off.
    glState.stateBitsMask = STATE_COLORMASK_BITS;
    GL_State(STATE_DEFAULT);
    EXPECT_EQ(Query(GL_COLOR_WRITEMASK), 0);
    EXPECT_EQ(Query(GL_DEPTH_WRITEMASK), 1);

    EXPECT_EQ(DropMessage([] { GL_State(STATE_DSTBLEND_ONE | STATE_DEPTHFUNC_LESS); }),
              "GL_State: invalid src blend state bits");
    EXPECT_EQ(DropMessage([] { GL_State(STATE_SRCBLEND_ONE | STATE_DSTBLEND_BITS); }),
              "GL_State: invalid dst blend state bits");
    // The first refused word also asked for STATE_DEPTHFUNC_LESS; GL_LEQUAL shows that it was
    // rejected before anything was applied.
    EXPECT_EQ(Query(GL_DEPTH_FUNC), GL_LEQUAL);

    host.Restart();
    EXPECT_EQ(Query(GL_COLOR_WRITEMASK), 1);
    EXPECT_EQ(glState.stateBitsMask, 0u);
}

TEST(GLState, CullingFollowsTheSideAndTheMirrors) {
    RendererHost host;
    // The number decides the winding: 1 gives GL_CW, 2 gives GL_CCW.
    GL_Cull(cullType_t::BACK_SIDED, 1);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(Query(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(Query(GL_FRONT_FACE), GL_CW);

    GL_Cull(cullType_t::FRONT_SIDED, 2);
    EXPECT_EQ(Query(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_EQ(Query(GL_FRONT_FACE), GL_CCW);

    GL_Cull(cullType_t::TWO_SIDED, 0);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST(GLState, ADeletedTextureIsNoLongerTakenForBound) {
    RendererHost host;
    auto texture = GL::Texture::Create();
    const GLuint name = texture.Get();
    GL_SelectTexture(3);
    EXPECT_TRUE(GL_BindTexture(GL_TEXTURE_2D, name));
    EXPECT_FALSE(GL_BindTexture(GL_TEXTURE_2D, name));
    EXPECT_EQ(Query(GL_ACTIVE_TEXTURE), GL_TEXTURE3);

    // Unit 0 is made active so that the texture dies while bound to unit 3, not to the active one.
    // GL may hand its name out again, and a stale record would then pass the new texture off as
    // bound.
    GL_SelectTexture(0);
    texture = {};
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(glState.boundTextures[3], 0u);

    EXPECT_EQ(DropMessage([] { GL_SelectTexture(-1); }), "GL_SelectTexture: unit = -1");
    EXPECT_NE(DropMessage([] { GL_SelectTexture(glConfig2.maxTextureUnits); }), "");
}

TEST(GLState, MatrixStackKeepsItsProductAndItsBounds) {
    Mat4 shift(1);
    shift[3].x = 5;
    const Mat4 twice(2), thrice(3);

    // The second time, the level above still holds the same model-view matrix, under another projection.
    for (const Mat4& projection : {twice, thrice}) {
        GL_LoadProjectionMatrix(projection);
        GL_PushMatrix();
        GL_LoadModelViewMatrix(shift);
        EXPECT_EQ(glState.ModelViewProjectionMatrix(), projection * shift);
        GL_PopMatrix();
        EXPECT_EQ(glState.ModelViewProjectionMatrix(), projection);
    }

    EXPECT_EQ(DropMessage(GL_PopMatrix), "GL_PushMatrix: stack underflow");
    // Four pushes move stackIndex from 0 to 4, the last level; the fifth fails and leaves the
    // index there.
    for (int i = 0; i < 4; i++)
        GL_PushMatrix();
    EXPECT_EQ(DropMessage(GL_PushMatrix), "GL_PushMatrix: stack overflow = 4");
    EXPECT_EQ(glState.stackIndex, 4);
}

} // namespace
