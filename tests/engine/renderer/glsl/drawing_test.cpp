// What the GLSL sources compute, judged by one point drawn into one floating-point pixel.

#include <gmock/gmock.h>

#include <numbers>

#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/compiler.h"
#include "engine/renderer/glsl/deform.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/glsl/shader_manager.h"
#include "engine/renderer/glsl/shared_limits.h"
#include "engine/renderer/glsl/sources.h"
#include "support/renderer/renderer_host.h"

namespace {

constexpr Vec4 UNTOUCHED{-7};
constexpr float HALF_ROOT = std::numbers::sqrt2_v<float> / 2;

MATCHER_P(IsNear, expected, "") {
    *result_listener << "which is " << arg.x << ' ' << arg.y << ' ' << arg.z << ' ' << arg.w;
    return glm::length(arg - expected) < 0.002f;
}

class Drawing : public testing::Test {
protected:
    explicit Drawing(const Testing::RendererHost::Settings& settings = {}) : host({.settings = settings}) {
        target_ = Texture(0, {UNTOUCHED});
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.Get());
        glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target_.Get(), 0);
        GL_Viewport(0, 0, 1, 1);
        Position({0, 0, 0});
        Attribute(ATTR_INDEX_QTANGENT, {0, 0, 0, 1});
    }

    /// One row of texels, bound to the unit.
    static GL::Texture Texture(int unit, const std::vector<Vec4>& texels) {
        GL::Texture texture = GL::Texture::Create();
        GL_SelectTexture(unit);
        GL_BindTexture(GL_TEXTURE_2D, texture.Get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, static_cast<int>(texels.size()), 1, 0, GL_RGBA, GL_FLOAT,
                     &texels[0]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return texture;
    }

    static void Attribute(AttributeIndex index, const Vec4& value) { glVertexAttrib4fv(index, &value.x); }

    /// Unlike the other attributes, it cannot be a constant.
    void Position(const Vec3& position) {
        glBindBuffer(GL_ARRAY_BUFFER, positions_.Get());
        glBufferData(GL_ARRAY_BUFFER, sizeof(position), &position, GL_STATIC_DRAW);
        glVertexAttribPointer(ATTR_INDEX_POSITION, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        GL_EnableVertexAttribs(ATTR_POSITION);
    }

    static Vec4 DrawPoint() {
        glClearBufferfv(GL_COLOR, 0, &UNTOUCHED.x);
        glDrawArrays(GL_POINTS, 0, 1);
        Vec4 pixel;
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, &pixel);
        return pixel;
    }

    /// Binds a program that draws `expression` of a vertex that was fetched and then deformed at time 2.
    void BindProbe(std::string_view macro, std::string_view expression, int deformIndex = 0) {
        const GLHeaders& headers = gl_shaderManager.headers;
        std::string text = ProcessInserts(Str::Format(R"(
            #define %s
            #insert vertexSimple_vp
            #insert vertexSkinning_vp
            #insert vertexAnimation_vp
            void DeformVertex(inout vec4 pos, inout vec3 normal, inout vec2 st, inout vec4 color, in float time);
            out vec4 result;
            void main() {
                vec4 position, color;
                localBasis basis;
                vec2 st, lightSt;
                VertexFetch(position, basis, color, st, lightSt);
                DeformVertex(position, basis.normal, st, color, 2.0);
                result = %s;
                gl_Position = vec4(0, 0, 0, 1);
            })",
                                                      macro, expression),
                                          0);
        GL::Shader vertex = CompileShader("probe", headers.For(ShaderStage::VERTEX) + text, ShaderStage::VERTEX);
        GL::Shader fragment =
            CompileShader("probe", "#version 450\nin vec4 result; out vec4 pixel; void main() { pixel = result; }",
                          ShaderStage::FRAGMENT);
        probe =
            LinkProgram(std::array{vertex.Get(), gl_shaderManager.deformShaders[deformIndex].Get(), fragment.Get()});
        GL_BindProgram(probe.Get());
    }

    /// Binds a generic program that draws its texture as it is.
    static GLShader& BindGeneric(GLShader& program, std::vector<CompileMacro> macros = {}) {
        program.SetActiveMacros(0);
        for (CompileMacro macro : macros)
            program.SetMacro(macro, true);
        program.BindProgram();
        for (const auto* matrix : {&u_ModelViewProjectionMatrix, &u_ModelMatrix, &u_TextureMatrix})
            program.Set(*matrix, Mat4(1));
        program.Set(u_Color, Vec4(1));
        program.Set(u_InverseLightFactor, 1);
        program.SetAlphaTest(STATE_ATEST_NONE, 0);
        return program;
    }

    Testing::RendererHost host;
    GL::Program probe;

private:
    GL::Framebuffer framebuffer_ = GL::Framebuffer::Create();
    GL::Texture target_;
    GL::Buffer positions_ = GL::Buffer::Create();
};

TEST_F(Drawing, EveryKindOfDeformStepWorks) {
    Position({0, 1, 2});
    Attribute(ATTR_INDEX_TEXCOORD, {0.5f, 9, 9, 9});
    Attribute(ATTR_INDEX_COLOR, Vec4(1));

    // At this vertex and time the wave is 1/8 of the way through its cycle; its value adds to z, as does the base.
    auto wave = [](genFunc_t func) {
        return deformStage_t{.kind = DeformKind::WAVE, .wave = {func, 10, 1, -0.875f, 0.125f}, .spread = 0.25f};
    };
    const deformStage_t move = {DeformKind::MOVE, {1, 2, 0}, {genFunc_t::SIN, 1, 2, 0.05f, 0.1f}};
    const struct {
        std::vector<deformStage_t> steps;
        Vec4 expected;
        std::string_view expression = "position";
    } cases[] = {
        {{wave(genFunc_t::SIN)}, {0, 1, 12 + HALF_ROOT, 1}},
        {{wave(genFunc_t::SQUARE)}, {0, 1, 13, 1}},
        {{wave(genFunc_t::TRIANGLE)}, {0, 1, 12.5f, 1}},
        {{wave(genFunc_t::SAWTOOTH)}, {0, 1, 12.125f, 1}},
        {{wave(genFunc_t::INVERSE_SAWTOOTH)}, {0, 1, 12.875f, 1}},
        {{wave(genFunc_t::NOISE)}, {0, 1, 0, 0}, "vec4(position.xy, floor(abs(position.z - 12.0) / 1.01), 0)"},
        {{{.kind = DeformKind::NORMAL, .wave = {.amplitude = 1}}},
         {0, 1, 2, 1},
         "vec4(position.xyz, length(basis.normal))"},
        {{{.kind = DeformKind::BULGE, .bulgeWidth = 0.25f, .bulgeHeight = 3, .bulgeSpeed = 62.5f}}, {0, 1, 5, 1}},
        {{move, wave(genFunc_t::NONE), move}, {6, 13, 2, 1}},
        {{{DeformKind::ROTGROW, {2, 1, 0}}}, {1, 1, 1, 1}, "color"},
        {{{DeformKind::ROTGROW, {2, 2, 0}}}, {0.5f, 0.5f, 0.5f, 1}, "color"},
        {{{DeformKind::ROTGROW, {0.5f, 1, 0}}}, {0, 0, 0, 1}, "color"},
        {{{DeformKind::ROTGROW, {NAN, 1, 0}}}, {1, 1, 1, 1}, "color"},
    };
    for (const auto& [steps, expected, expression] : cases) {
        BindProbe("PLAIN", expression, GetDeformShaderIndex(steps));
        EXPECT_THAT(DrawPoint(), IsNear(expected)) << DeformStepsLine(steps);
    }
    EXPECT_TRUE(host.Log().Contains("Ignoring a vertex deform"));
}

TEST_F(Drawing, VerticesFollowTheirBonesAndKeyFrames) {
    const Vec4 quarterTurnAboutZ = {0, 0, HALF_ROOT, HALF_ROOT};
    Position({1, 0, 0});
    Attribute(ATTR_INDEX_BONE_FACTORS, {204 * 256 + 3, 0, 0, 51 * 256 + 1});
    BindProbe("USE_VERTEX_SKINNING", "position");
    const Vec4 bones[] = {{}, {}, {0, 0, 0, 1}, {0, 0, 10, 1}, {}, {}, quarterTurnAboutZ, {0, 0, 0, 5}};
    glUniform4fv(glGetUniformLocation(probe.Get(), "u_Bones"), std::size(bones), &bones[0].x);
    EXPECT_THAT(DrawPoint(), IsNear(Vec4(0.2f, 4, 2, 1)));

    Attribute(ATTR_INDEX_POSITION2, {0, 1, 0, 1});
    Attribute(ATTR_INDEX_QTANGENT2, -quarterTurnAboutZ); // a mirrored frame
    BindProbe("USE_VERTEX_ANIMATION", "vec4(position.xy, basis.tangent.xy)");
    glUniform1f(glGetUniformLocation(probe.Get(), "u_VertexInterpolation"), 0.25f);
    EXPECT_THAT(DrawPoint(), IsNear(Vec4(384, 128, glm::normalize(Vec2(3, -1)))));
}

TEST_F(Drawing, GenericTintsItsTextureAfterTheAlphaTest) {
    GL::Texture texture = Texture(0, {{1, 0.5f, 0.25f, 0.6f}});
    Attribute(ATTR_INDEX_COLOR, {0.5f, 0.5f, 0.5f, 0.9f});
    for (GLShader* program : {gl_genericShader, gl_generic2DShader}) {
        BindGeneric(*program).Set(u_ColorModulate, Vec4(-1));
        program->Set(u_InverseLightFactor, 0.5f);
        program->SetAlphaTest(STATE_ATEST_GE_128, 0);
        float scale = program == gl_genericShader ? 0.25f : 0.5f;
        EXPECT_THAT(DrawPoint(), IsNear(Vec4(Vec3(1, 0.5f, 0.25f) * scale, 0.06f)));
        program->SetAlphaTest(STATE_ATEST_LT_128, 0);
        EXPECT_EQ(DrawPoint(), UNTOUCHED);
    }
}

TEST_F(Drawing, GenericChoosesItsTextureCoordinates) {
    GL::Texture texture = Texture(0, {Vec4(0), Vec4(1), Vec4(2), Vec4(3), Vec4(4)});
    Attribute(ATTR_INDEX_TEXCOORD, {0.1f, 0, 0.3f, 0});
    const std::pair<std::vector<CompileMacro>, float> cases[] = {
        {{}, 2}, {{USE_TCGEN_LIGHTMAP}, 3}, {{USE_TCGEN_ENVIRONMENT}, 0}};
    for (const auto& [macros, texel] : cases) {
        GLShader& program = BindGeneric(*gl_genericShader, macros);
        program.Set(u_TextureMatrix, Mat4({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.4f, 0, 0, 1}));
        program.Set(u_ViewOrigin, {0, 8, 6});
        EXPECT_EQ(DrawPoint(), Vec4(texel));
    }
}

TEST_F(Drawing, GenericFadesTowardsTheDepthAlreadyDrawn) {
    GL::Texture texture = Texture(0, {Vec4(1)});
    Attribute(ATTR_INDEX_QTANGENT, {1, 0, 0, 0}); // facing the viewer
    BindGeneric(*gl_genericShader, {USE_DEPTH_FADE}).Set(u_DepthScale, 0.4f);
    for (auto [depth, alpha] : {std::pair{0.5f, 0.0f}, {0.6f, 0.5f}, {0.8f, 1.0f}}) {
        GL::Texture depthMap = Texture(gl_genericShader->Unit(u_DepthMap), {Vec4(depth)});
        EXPECT_THAT(DrawPoint(), IsNear(Vec4(1, 1, 1, alpha)));
    }
}

TEST_F(Drawing, ComputeRecordsCompileWithAndWithoutAMap) {
    for (int commands : {0, 3}) {
        gl_shaderManager.headers.world = GenWorldHeader(commands);
        std::string text = ProcessInserts(R"(
            #insert common_cp
            layout(local_size_x = 2) in;
            layout(std430) buffer Commands { SurfaceCommand commands[]; };
            uniform uvec4 words[2];
            void main() {
                commands[GLOBAL_INVOCATION_ID].drawCommand.count =
                    UINT_FROM_UVEC4_ARRAY(words, GLOBAL_GROUP_ID) + UVEC2_FROM_UVEC4_ARRAY(words, 1).y;
            })",
                                          0);
        EXPECT_NO_THROW(
            CompileShader("probe", gl_shaderManager.headers.For(ShaderStage::COMPUTE) + text, ShaderStage::COMPUTE));
    }
}

struct ShadowMode {
    const char* shadows;
    const char* postProcess;
    Vec4 stored;
};

void PrintTo(const ShadowMode& mode, std::ostream* out) {
    *out << mode.shadows << ' ' << mode.postProcess;
}

class ShadowFill : public Drawing, public testing::WithParamInterface<ShadowMode> {
protected:
    ShadowFill() : Drawing({{"cg_shadows", GetParam().shadows}, {"r_evsmPostProcess", GetParam().postProcess}}) {}
};

// A caster half the light's radius away, or at window depth 0.5 for the sun.
TEST_P(ShadowFill, StoresTheDistanceInTheFormOfTheModeUnlessTheAlphaTestFails) {
    GL::Texture texture = Texture(0, {{1, 1, 1, 0.6f}});
    GLShader& program = *gl_shadowFillShader;
    for (bool sun : {false, true}) {
        SCOPED_TRACE(sun ? "sun" : "point");
        program.SetMacro(LIGHT_DIRECTIONAL, sun);
        program.BindProgram();
        for (const auto* matrix : {&u_ModelViewProjectionMatrix, &u_ModelMatrix, &u_TextureMatrix})
            program.Set(*matrix, Mat4(1));
        program.Set(u_LightOrigin, {0, 0, 4});
        program.Set(u_LightRadius, 8);
        program.SetAlphaTest(STATE_ATEST_NONE, 0);
        EXPECT_THAT(DrawPoint(), IsNear(GetParam().stored));
        program.SetAlphaTest(STATE_ATEST_LT_128, 0);
        EXPECT_EQ(DrawPoint(), UNTOUCHED);
    }
}

INSTANTIATE_TEST_SUITE_P(Glsl, ShadowFill,
                         testing::Values(ShadowMode{"2", "0", {0.5f, 0, 0, 0}},
                                         ShadowMode{"4", "0", {0.5f, 0.25f, 0, 0}}, ShadowMode{"6", "0", {1, 1, -1, 1}},
                                         ShadowMode{"6", "1", {0.5f, 0, 0, 0}}));

/// A light as the light-tile program reads it.
struct TileLight {
    Vec3 center;
    float radius;
    float rest[8] = {};
};
static_assert(sizeof(TileLight) == 48);

class LightTiles : public Drawing {
protected:
    LightTiles() {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.Get());
        GL_SelectTexture(1);
        GL_BindTexture(GL_TEXTURE_2D, target_.Get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32UI, 1, 1, 0, GL_RGBA_INTEGER, GL_UNSIGNED_INT, nullptr);
        glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target_.Get(), 0);
        Attribute(ATTR_INDEX_TEXCOORD, {0, 0, 0, 0}); // the tile at the centre of the window

        // The tile's distances range from 10 to 1000, and the view looks down -z with a field of view of 90 degrees.
        GLShader& program = *gl_lighttileShader;
        program.BindProgram();
        GL_SelectTexture(program.Unit(u_DepthMap));
        GL_BindTexture(GL_TEXTURE_2D, depthTile_.Get());
        program.Set(u_ModelMatrix, Mat4(1));
        program.Set(u_zFar, {1000, 1000, 1000});
        program.Set(u_Lights, lights_.Get());
    }

    /// The four packed components of each layer.
    std::vector<glm::uvec4> Layers(const std::vector<TileLight>& lights) {
        std::vector<TileLight> all = lights;
        all.resize(MAX_REF_LIGHTS, {{0, 0, 5000}, 1});
        glBindBuffer(GL_UNIFORM_BUFFER, lights_.Get());
        glBufferData(GL_UNIFORM_BUFFER, all.size() * sizeof(TileLight), all.data(), GL_STATIC_DRAW);
        gl_lighttileShader->Set(u_numLights, static_cast<int>(lights.size()));

        std::vector<glm::uvec4> layers;
        for (int layer = 0; layer < 4; layer++) {
            gl_lighttileShader->Set(u_lightLayer, layer);
            const glm::uvec4 untouched(7);
            glClearBufferuiv(GL_COLOR, 0, &untouched.x);
            glDrawArrays(GL_POINTS, 0, 1);
            glReadPixels(0, 0, 1, 1, GL_RGBA_INTEGER, GL_UNSIGNED_INT, &layers.emplace_back().x);
        }
        return layers;
    }

private:
    GL::Framebuffer framebuffer_ = GL::Framebuffer::Create();
    GL::Texture target_ = GL::Texture::Create();
    GL::Texture depthTile_ = Texture(0, {{1000, 10, 500, 0}});
    GL::Buffer lights_ = GL::Buffer::Create();
};

TEST_F(LightTiles, ListTheLightsThatReachTheTileLayerByLayer) {
    const std::vector<TileLight> lights = {
        {{0, 0, -100}, 10},   // inside
        {{500, 0, -100}, 10}, // beside the tile
        {{0, 0, 100}, 10},    // behind the viewer
        {{0, 0, -2000}, 10},  // beyond the tile's largest distance
        {{0, 0, -1150}, 100}, // reaches it with twice its radius
        {{0, 0, -1050}, 10},  // reaches it with the least radius, 64
    };
    using glm::uvec4;
    EXPECT_THAT(Layers(lights),
                testing::ElementsAre(uvec4(1 << 8 | 2, 0, 0, 0), uvec4(2, 0, 0, 0), uvec4(0), uvec4(0)));
}

TEST_F(LightTiles, KeepTheFirstSixteenOfALayerAndNoLightBeyondTheNumbers) {
    std::vector<TileLight> lights(100, {{0, 0, -100}, 10});
    EXPECT_EQ(Layers(lights)[0], glm::uvec4(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10));

    lights.assign(MAX_REF_LIGHTS, {{0, 0, 5000}, 1});
    for (int i = MAX_REF_LIGHTS - 4; i < MAX_REF_LIGHTS; i++)
        lights[i] = {{0, 0, -100}, 10};
    EXPECT_THAT(Layers(lights), testing::Each(glm::uvec4(0)));
}

class DepthTiles : public Drawing, public testing::WithParamInterface<const char*> {
protected:
    static constexpr float FAR = 1000;
    static constexpr float SKY = 99999;

    DepthTiles() : Drawing({{"r_arb_texture_gather", GetParam()}}) {}

    /// The depth-buffer value at a view distance, where the near plane lies at 0.5.
    static float Depth(float distance) {
        float near = r_znear.Get();
        return (-near * FAR / distance + 2 * FAR - near) / (2 * (FAR - near));
    }

    /// An image of the window's size, or of a fraction of it, whose first 4 by 4 texels are given row by row.
    static GL::Texture Image(int divisor, const std::vector<Vec4>& corner) {
        int width = (glConfig.windowWidth + divisor - 1) / divisor,
            height = (glConfig.windowHeight + divisor - 1) / divisor;
        std::vector<Vec4> texels(width * height, corner.back());
        for (size_t i = 0; i < corner.size(); i++)
            texels[i / 4 * width + i % 4] = corner[i];
        GL::Texture texture = GL::Texture::Create();
        GL_SelectTexture(0);
        GL_BindTexture(GL_TEXTURE_2D, texture.Get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return texture;
    }

    static void Bind(GLShader& program) {
        program.BindProgram();
        program.Set(u_ModelViewProjectionMatrix, Mat4(1));
        program.Set(u_zFar, {0, 0, FAR});
    }
};

TEST_P(DepthTiles, BlocksHoldTheRangeOfTheirDistancesWithoutTheSky) {
    const Vec4 sky(1);
    const std::pair<std::vector<Vec4>, Vec4> cases[] = {
        {{sky}, {SKY, SKY, SKY, 0}},
        {{Vec4(Depth(50)), sky}, {50, 50, 50, 0}},
        {{Vec4(Depth(20)), Vec4(Depth(40)), Vec4(Depth(20)), Vec4(Depth(40)), sky}, {40, 20, 30, 10}},
    };
    Bind(*gl_depthtile1Shader);
    for (const auto& [texels, block] : cases) {
        GL::Texture depth = Image(1, texels);
        Vec4 drawn = DrawPoint();
        EXPECT_THAT(drawn / Vec4(block.x, block.y, block.z, 1), IsNear(Vec4(1, 1, 1, block.w))) << texels.size();
    }
}

TEST_P(DepthTiles, TilesMergeTheirBlocksThatAreNotSky) {
    const Vec4 sky(SKY, SKY, SKY, 0);
    const std::pair<std::vector<Vec4>, Vec4> cases[] = {
        {{sky}, {0, SKY, 0, 0}},
        {{{40, 20, 30, 2}, sky, {60, 30, 50, 4}, sky}, {60, 20, 40, 3}},
    };
    Bind(*gl_depthtile2Shader);
    for (const auto& [texels, tile] : cases) {
        GL::Texture blocks = Image(4, texels);
        EXPECT_THAT(DrawPoint(), IsNear(tile)) << texels.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Glsl, DepthTiles, testing::Values("1", "0"));

class ForwardLighting : public Drawing {
protected:
    explicit ForwardLighting(const char* showSplits = "0")
        : Drawing({{"r_realtimeLightingRenderer", "0"},
                   {"cg_shadows", "2"},
                   {"sv_cheats", "1"},
                   {"r_showParallelShadowSplits", showSplits}}) {}

    /// Binds the point-light program, for a surface at the origin facing up, lit from 4 above by a light of radius 8.
    static GLShader& BindOmni(bool shadowing, float scale) {
        GLShader& program = *gl_forwardLightingShader_omniXYZ;
        program.SetActiveMacros(0);
        program.SetMacro(USE_SHADOWING, shadowing);
        program.BindProgram();
        for (const auto* matrix :
             {&u_ModelViewProjectionMatrix, &u_ModelMatrix, &u_TextureMatrix, &u_LightAttenuationMatrix})
            program.Set(*matrix, Mat4(1));
        program.Set(u_Color, Vec4(1));
        program.Set(u_ViewOrigin, {0, 0, 10});
        program.Set(u_LightOrigin, {0, 0, 4});
        program.Set(u_LightRadius, 8);
        program.Set(u_LightColor, {1, 0.5f, 0.25f});
        program.Set(u_LightScale, scale);
        program.Set(u_InverseLightFactor, 1);
        program.SetAlphaTest(STATE_ATEST_NONE, 0);
        return program;
    }

    /// A cube map whose every texel holds the value, bound to the unit.
    static GL::Texture Cube(int unit, float value) {
        GL::Texture texture = GL::Texture::Create();
        GL_SelectTexture(unit);
        GL_BindTexture(GL_TEXTURE_CUBE_MAP, texture.Get());
        const Vec4 texel(value);
        for (int face = 0; face < 6; face++)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, &texel);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return texture;
    }

    GL::Texture diffuse_ = Texture(0, {Vec4(1)});
    GL::Texture normal_ = Texture(1, {{0.5f, 0.5f, 0.5f, 1}});
    GL::Texture material_ = Texture(2, {Vec4(0)});
    GL::Texture across_ = Texture(3, {Vec4(1)});
    GL::Texture along_ = Texture(4, {Vec4(1)});
};

// The surface lies at 0.49 of the radius once the bias is taken off; a darkening light of scale -0.8 gives the grey
// of a third of (0.8, 0.4, 0.2).
TEST_F(ForwardLighting, ShadowsLightAndDarkeningLightsTurnToGreyWhereTheClipMapHoldsACaster) {
    const Vec4 lit(1, 0.5f, 0.25f, 1);
    const Vec4 grey(Vec3(1.4f * 0.3333f), 1);
    const struct {
        float scale;
        bool shadowing;
        float caster, clipCaster;
        Vec4 expected;
    } cases[] = {
        {1, false, 0, 0, lit},
        {-0.8f, false, 0, 0, grey},
        {-0.1f, false, 0, 0, Vec4(Vec3(0.3f), 1)},
        {1, true, 0.6f, 1, lit},
        {1, true, 0.3f, 1, UNTOUCHED},
        {-0.8f, true, 0.6f, 0.6f, UNTOUCHED},
        {-0.8f, true, 0.3f, 0.6f, grey},
        {-0.8f, true, 0.3f, 0.3f, UNTOUCHED},
    };
    for (const auto& [scale, shadowing, caster, clipCaster, expected] : cases) {
        GLShader& program = BindOmni(shadowing, scale);
        GL::Texture shadow = Cube(program.Unit(u_ShadowMap), caster);
        GL::Texture clip = Cube(program.Unit(u_ShadowClipMap), clipCaster);
        EXPECT_THAT(DrawPoint(), IsNear(expected)) << scale << ' ' << shadowing << ' ' << caster << ' ' << clipCaster;
    }
}

class SunSplits : public ForwardLighting {
protected:
    SunSplits() : ForwardLighting("1") {}
};

// With the two further splits of the default, the surface at camera depth 0 falls in the first split whose far
// boundary lies beyond it.
TEST_F(SunSplits, AreShownInTheirColours) {
    const std::pair<Vec4, Vec4> cases[] = {
        {{1, 2, 3, 4}, {1, 0, 0, 1}},
        {{-2, 1, 3, 4}, {0, 1, 0, 1}},
        {{-2, -1, 3, 4}, {1, 0, 1, 1}},
        {{-2, -1, -0.5f, 4}, {1, 0, 1, 1}},
    };
    GLShader& program = *gl_forwardLightingShader_directionalSun;
    program.SetMacro(USE_SHADOWING, true);
    program.BindProgram();
    program.Set(u_ModelViewProjectionMatrix, Mat4(1));
    program.Set(u_ModelMatrix, Mat4(1));
    program.Set(u_ViewMatrix, Mat4(1));
    for (const auto& [boundaries, colour] : cases) {
        program.Set(u_ShadowParallelSplitDistances, boundaries);
        EXPECT_THAT(DrawPoint(), IsNear(colour)) << boundaries.x << ' ' << boundaries.y;
    }
}

} // namespace
