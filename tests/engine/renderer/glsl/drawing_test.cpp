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
    // This is the distance over all four channels together and absolute, so large values get no
    // more slack than small ones. A NaN in the pixel makes the comparison false and the match
    // fails.
    return glm::length(arg - expected) < 0.002f;
}

// Draws a single point at the centre of a 1 by 1 RGBA32F target, so that the pixel holds what the
// fragment program wrote, values below 0 and above 1 included. A test binds textures and a
// program, sets uniforms and attributes, and calls DrawPoint.
class Drawing : public testing::Test {
protected:
    /// By default, with every mapping that the lighting programs can branch on.
    explicit Drawing(const Testing::RendererHost::Settings& settings = {{"r_reliefMapping", "1"},
                                                                        {"r_reflectionMapping", "1"},
                                                                        {"r_physicalMapping", "0"}})
        : host({.settings = settings}) {
        SetUpTarget();
    }

    /// Draws into one pixel from here on, also after a restart.
    void SetUpTarget() {
        // Texture binds the target to unit 0, so a program that samples this unit needs another
        // image bound there first, or it would read what it writes.
        target_ = Texture(0, {UNTOUCHED});
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.Get());
        glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target_.Get(), 0);
        GL_Viewport(0, 0, 1, 1);
        Position({0, 0, 0});
        Attribute(ATTR_INDEX_QTANGENT, {0, 0, 0, 1});
    }

    /// Rows of `width` texels, one row by default, bound to the unit.
    static GL::Texture Texture(int unit, const std::vector<Vec4>& texels, int width = 0) {
        GL::Texture texture = GL::Texture::Create();
        GL_SelectTexture(unit);
        GL_BindTexture(GL_TEXTURE_2D, texture.Get());
        // A width of 0 takes the whole list as one row. The list must not be empty and must fill
        // its rows, since the height is size / width.
        width = width ? width : static_cast<int>(texels.size());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, static_cast<int>(texels.size()) / width, 0, GL_RGBA, GL_FLOAT,
                     &texels[0]);
        // Without this the texture would stay incomplete, as the default minifying filter wants
        // mipmaps and level 0 is the only one. Nearest sampling also returns texels unmixed.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return texture;
    }

    /// A square of side texels whose texel (x, y) holds (x, y, 0, 1), bound to the unit: a value read from it
    /// tells where it was read.
    static GL::Texture Ramp(int unit, int side) {
        std::vector<Vec4> texels;
        for (int y = 0; y < side; y++) {
            for (int x = 0; x < side; x++)
                texels.emplace_back(x, y, 0, 1);
        }
        return Texture(unit, texels, side);
    }

    /// A light grid of one point.
    static GL::Texture Grid(int unit, const Vec4& texel) {
        GL::Texture texture = GL::Texture::Create();
        GL_SelectTexture(unit);
        GL_BindTexture(GL_TEXTURE_3D, texture.Get());
        glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA32F, 1, 1, 1, 0, GL_RGBA, GL_FLOAT, &texel.x);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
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
        // Clearing first keeps the result of an earlier draw from passing as this one's; a
        // discarded fragment then reads back as UNTOUCHED.
        glClearBufferfv(GL_COLOR, 0, &UNTOUCHED.x);
        glDrawArrays(GL_POINTS, 0, 1);
        Vec4 pixel;
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, &pixel);
        return pixel;
    }

    /// Binds a program that draws `expression` of a vertex that was fetched and then deformed at time 2.
    void BindProbe(std::string_view macro, std::string_view expression, int deformIndex = 0) {
        const GLHeaders& headers = gl_shaderManager.headers;
        // DeformVertex is merely declared here; its body comes from the deform shader that is
        // linked in below. The macro is defined ahead of the inserts, so that it is in force when
        // they are compiled.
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
        // Clears the macros that an earlier case switched on. Macros have to be settled before
        // BindProgram, which picks the permutation, and uniforms come after it, since they go to
        // the bound program.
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

    /// Binds the light-mapping program with a white vertex colour, no texture transform and the light factor 1.
    static GLShader& BindLightMapping(std::vector<CompileMacro> macros) {
        GLShader& program = *gl_lightMappingShader;
        program.SetActiveMacros(0);
        for (CompileMacro macro : macros)
            program.SetMacro(macro, true);
        program.BindProgram();
        for (const auto* matrix : {&u_ModelViewProjectionMatrix, &u_ModelMatrix, &u_TextureMatrix})
            program.Set(*matrix, Mat4(1));
        program.Set(u_ColorModulate, Vec4(0));
        program.Set(u_Color, Vec4(1));
        program.Set(u_InverseLightFactor, 1);
        program.Set(u_ViewOrigin, {0, 0, 10});
        program.SetAlphaTest(STATE_ATEST_NONE, 0);
        return program;
    }

    // Declared ahead of every GL object, so it is built first and destroyed last, and those
    // objects are released while the host still exists.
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
        // The cycle position is phase + (x + y + z) * spread + time * frequency = -0.875 + 3 *
        // 0.25 + 2 * 0.125 = 0.125. The sine there is HALF_ROOT, so z becomes 2 + 10 + 0.707.
        return deformStage_t{.kind = DeformKind::WAVE, .wave = {func, 10, 1, -0.875f, 0.125f}, .spread = 0.25f};
    };
    // Its sine sits at 0.05 + 2 * 0.1 = 0.25 of the cycle, where it is 1, so one step moves by 1 +
    // 2 = 3 times (1, 2, 0). Two steps take (0, 1, 2) to (6, 13, 2).
    const deformStage_t move = {DeformKind::MOVE, {1, 2, 0}, {genFunc_t::SIN, 1, 2, 0.05f, 0.1f}};
    const struct {
        std::vector<deformStage_t> steps;
        Vec4 expected;
        // Where a case checks something other than the position, this GLSL text is drawn instead.
        // For noise, whose value is not known beforehand, floor(abs(z - 12) / 1.01) is 0 as long
        // as it stays within 1 of the base.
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
    // Each factor packs a weight in the high byte and a bone number in the low one: 204 / 255 =
    // 0.8 of bone 3 and 51 / 255 = 0.2 of bone 1. The two zeros between them weigh nothing.
    Attribute(ATTR_INDEX_BONE_FACTORS, {204 * 256 + 3, 0, 0, 51 * 256 + 1});
    BindProbe("USE_VERTEX_SKINNING", "position");
    // Two vectors make a bone: a rotation quaternion, then a translation with the scale in w. Bone
    // 3 turns (1, 0, 0) into (0, 5, 0), bone 1 moves it to (1, 0, 10), and 0.8 and 0.2 of these
    // add up to (0.2, 4, 2).
    const Vec4 bones[] = {{}, {}, {0, 0, 0, 1}, {0, 0, 10, 1}, {}, {}, quarterTurnAboutZ, {0, 0, 0, 5}};
    glUniform4fv(glGetUniformLocation(probe.Get(), "u_Bones"), std::size(bones), &bones[0].x);
    EXPECT_THAT(DrawPoint(), IsNear(Vec4(0.2f, 4, 2, 1)));

    Attribute(ATTR_INDEX_POSITION2, {0, 1, 0, 1});
    Attribute(ATTR_INDEX_QTANGENT2, -quarterTurnAboutZ); // a mirrored frame
    BindProbe("USE_VERTEX_ANIMATION", "vec4(position.xy, basis.tangent.xy)");
    glUniform1f(glGetUniformLocation(probe.Get(), "u_VertexInterpolation"), 0.25f);
    // At a quarter of the way the position is (0.75, 0.25) times 512. The tangents are (1, 0) and,
    // mirrored, (0, -1), so their mix (0.75, -0.25) points along (3, -1).
    EXPECT_THAT(DrawPoint(), IsNear(Vec4(384, 128, glm::normalize(Vec2(3, -1)))));
}

TEST_F(Drawing, GenericTintsItsTextureAfterTheAlphaTest) {
    GL::Texture texture = Texture(0, {{1, 0.5f, 0.25f, 0.6f}});
    Attribute(ATTR_INDEX_COLOR, {0.5f, 0.5f, 0.5f, 0.9f});
    for (GLShader* program : {gl_genericShader, gl_generic2DShader}) {
        // The tint is 1 - vertex colour: 0.5 for the colours and 0.1 for alpha, which gives 0.6 *
        // 0.1 = 0.06. The alpha test still passes at 0.6, so it looks at the texture before the
        // tint.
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
        // The matrix adds 0.4: 0.1 + 0.4 = 0.5 of five texels is texel 2, and the light-map
        // coordinate 0.3 + 0.4 = 0.7 is texel 3.
        program.Set(u_TextureMatrix, Mat4({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.4f, 0, 0, 1}));
        program.Set(u_ViewOrigin, {0, 8, 6});
        EXPECT_EQ(DrawPoint(), Vec4(texel));
    }
}

TEST_F(Drawing, GenericFadesTowardsTheDepthAlreadyDrawn) {
    GL::Texture texture = Texture(0, {Vec4(1)});
    Attribute(ATTR_INDEX_QTANGENT, {1, 0, 0, 0}); // facing the viewer
    // The vertex lies at window depth 0.5. Clip depth runs over twice the range of window depth,
    // so the fade of 0.4 spans 0.2: a depth of 0.6 is half way, and 0.8 is past the end and clamps
    // to 1.
    BindGeneric(*gl_genericShader, {USE_DEPTH_FADE}).Set(u_DepthScale, 0.4f);
    for (auto [depth, alpha] : {std::pair{0.5f, 0.0f}, {0.6f, 0.5f}, {0.8f, 1.0f}}) {
        GL::Texture depthMap = Texture(gl_genericShader->Unit(u_DepthMap), {Vec4(depth)});
        EXPECT_THAT(DrawPoint(), IsNear(Vec4(1, 1, 1, alpha)));
    }
}

TEST_F(Drawing, LightMapsLightTheDiffuseTexture) {
    const Vec3 light{0.5f, 1, 2};
    // The tests bind the images of the light-mapping program by fixed units: 0 diffuse, 1 normal,
    // 2 height, 3 material, 4 light or grid, 5 deluxe or grid direction, 6 glow.
    GL::Texture diffuse = Texture(0, {{0.5f, 0.5f, 0.5f, 0.75f}});
    GL::Texture lightMap = Texture(4, {Vec4(light, 1)});
    BindLightMapping({USE_BSP_SURFACE});
    EXPECT_THAT(DrawPoint(), IsNear(Vec4(0.5f * light, 0.75f)));

    // A negative factor scales the glow, not the light.
    GL::Texture glow = Texture(6, {{0.25f, 0, 0, 1}});
    gl_lightMappingShader->Set(u_InverseLightFactor, -2);
    EXPECT_THAT(DrawPoint(), IsNear(Vec4(0.5f * light + Vec3(0.5f, 0, 0), 0.75f)));
    gl_lightMappingShader->Set(u_InverseLightFactor, 2);
    EXPECT_THAT(DrawPoint(), IsNear(Vec4(light + Vec3(0.25f, 0, 0), 0.75f)));
}

TEST_F(Drawing, DeluxeMapsAndNormalMapsShapeTheLight) {
    // The light map holds the light times the cosine of the light with the vertex normal, (0, 0, 1) here.
    GL::Texture diffuse = Texture(0, {Vec4(1)});
    GL::Texture lightMap = Texture(4, {Vec4(0.8f, 0.8f, 0.8f, 1)});
    auto encoded = [](Vec3 v) { return Vec4(0.5f * v + 0.5f, 1); };
    const Vec3 fromLeft{-0.6f, 0, 0.8f}, fromRight{0.6f, 0, 0.8f}, grazing{0.98f, 0, 0.2f};
    const struct {
        // The texel holds X and Y, and Z is worked out from them: 0.8 gives X = 0.6 and so Z =
        // 0.8. With a light of (0.6, 0, 0.8) the cosine is 0.36 + 0.64 = 1; from the other side it
        // is 0.64 - 0.36 = 0.28.
        Vec4 normalTexel;
        Vec3 lightDir;
        float brightness;
    } cases[] = {
        {{0.5f, 0.5f, 0, 1}, {0, 0, 1}, 1},
        {{0.5f, 0.5f, 0, 1}, grazing, 0.2f}, // the divisor stops at 0.3
        {{0.8f, 0.5f, 0, 1}, fromRight, 1},  // tilted to the right, by 0.6
        {{0.8f, 0.5f, 0, 1}, fromLeft, 0.28f},
        {{0.2f, 0.5f, 0, 1}, fromRight, 0.28f},
        {{0.2f, 0.5f, 0, 1}, fromLeft, 1},
        {{1, 0.5f, 0, 0.8f}, fromRight, 1},           // X kept in alpha
        {{0.5f, 0.8f, 0, 1}, {0, 0.6f, 0.8f}, 0.28f}, // green points down the tangent frame's Y
        {{0.5f, 0.8f, 0, 1}, {0, -0.6f, 0.8f}, 1},
    };
    BindLightMapping({USE_BSP_SURFACE, USE_DELUXE_MAPPING});
    for (const auto& [normalTexel, lightDir, cosine] : cases) {
        GL::Texture normalMap = Texture(1, {normalTexel});
        GL::Texture deluxeMap = Texture(5, {encoded(lightDir)});
        // Dividing by the light's cosine with the vertex normal recovers the bare light, 0.8 / 0.8
        // = 1. For the grazing light the limit gives 0.8 / 0.3 = 2.67, and the cosine 0.2 makes
        // that 0.53.
        float light = 0.8f / std::clamp(lightDir.z, 0.3f, 1.0f);
        EXPECT_THAT(DrawPoint(), IsNear(Vec4(Vec3(light * cosine), 1)))
            << normalTexel.x << ' ' << normalTexel.y << ' ' << lightDir.x << ' ' << lightDir.y;
    }
}

TEST_F(Drawing, MaterialMapsAddSpecularAndPhysicalTerms) {
    GL::Texture diffuse = Texture(0, {{0.5f, 0.25f, 0.5f, 0.5f}});
    GL::Texture flatNormals = Texture(1, {{0.5f, 0.5f, 0, 1}});
    GL::Texture lightMap = Texture(4, {Vec4(0.8f)});
    GL::Texture deluxeMap = Texture(5, {{0.8f, 0.5f, 0.9f, 1}}); // (0.6, 0, 0.8)
    GL::Texture materialMap = Texture(3, {{1, 0.5f, 0.25f, 0.5f}});
    // The viewer is straight above, so the half vector is (0.6, 0, 0.8) + (0, 0, 1) = (0.6, 0,
    // 1.8), of length sqrt(3.6). The material's alpha 0.5 scales the exponent 16 to 8, and its
    // colour tints the highlight.
    BindLightMapping({USE_BSP_SURFACE, USE_DELUXE_MAPPING}).Set(u_SpecularExponent, {16, 0});
    // N.L = 0.8; N.H = 1.8 / sqrt(3.6), raised to 16 × 0.5.
    float specular = std::pow(1.8f / std::sqrt(3.6f), 8.0f) * r_specularScale.Get();
    EXPECT_THAT(DrawPoint(), IsNear(Vec4(Vec3(0.4f, 0.2f, 0.4f) + specular * Vec3(1, 0.5f, 0.25f), 0.5f)));

    host.Restart({{"r_physicalMapping", "1"}, {"r_reflectionMapping", "0"}});
    SetUpTarget();
    Position({0, 0, 0});
    Attribute(ATTR_INDEX_QTANGENT, {0, 0, 0, 1});
    GL::Texture headOn = Texture(5, {{0.5f, 0.5f, 1, 1}});
    GL::Texture rebound[] = {Texture(0, {{0.5f, 0.25f, 0.5f, 0.5f}}), Texture(1, {{0.5f, 0.5f, 0, 1}}),
                             Texture(4, {Vec4(1)})};
    // Head on, with roughness 0.5: D = 16, G = 1, and F is the base reflectance.
    for (auto [metalness, expected] :
         {std::pair{0.0f, Vec3(0.5f, 0.25f, 0.5f) + 0.16f}, {1.0f, 4.0f * Vec3(0.5f, 0.25f, 0.5f)}}) {
        // Green is the roughness and blue the metalness. D is 1 / 0.5^4 = 16, and a quarter of D *
        // F is 4 * 0.04 = 0.16 for a non-metal, on top of its diffuse colour; a metal has 4 times
        // its colour and no diffuse part.
        GL::Texture orm = Texture(3, {{1, 0.5f, metalness, 1}});
        BindLightMapping({USE_BSP_SURFACE, USE_DELUXE_MAPPING, USE_PHYSICAL_MAPPING});
        EXPECT_THAT(DrawPoint(), IsNear(Vec4(expected, 0.5f))) << metalness;
    }
}

TEST_F(Drawing, TheLightGridSplitsItsColourByAlpha) {
    GL::Texture diffuse = Texture(0, {{1, 0.5f, 1, 1}});
    const Vec3 rgb{0.25f, 0.5f, 1};
    for (float alpha : {0.0f, 0.5f, 1.0f}) {
        GL::Texture grid = Grid(4, Vec4(rgb, alpha));
        BindLightMapping({USE_GRID_LIGHTING});
        // Alpha 0.5 splits the light evenly, rgb to each part; 0 makes it all directed and 1 all
        // ambient. Of the two, the ambient part alone takes r_ambientScale.
        Vec3 ambient = 2 * alpha * rgb, directed = (2 - 2 * alpha) * rgb;
        EXPECT_THAT(DrawPoint(), IsNear(Vec4((ambient * r_ambientScale.Get() + directed) * Vec3(1, 0.5f, 1), 1)))
            << alpha;
    }
}

TEST_F(Drawing, GridDirectionsLightModelsWithHalfLambert) {
    GL::Texture diffuse = Texture(0, {{1, 0.5f, 1, 1}});
    GL::Texture flatNormals = Texture(1, {{0.5f, 0.5f, 0, 1}});
    GL::Texture grid = Grid(4, {0.25f, 0.5f, 0.5f, 0}); // all directed
    // A byte cannot hold exactly one half, so 128 stands for 0 in a stored direction.
    constexpr float MIDDLE = 128 / 255.0f;
    // A point without a direction lights the surface head on.
    for (auto [direction, cosine] : {std::pair{Vec3(0), 1.0f}, {Vec3(0.3f, 0, 0.4f), 0.8f}}) {
        GL::Texture directions = Grid(5, Vec4(direction + MIDDLE, 1));
        BindLightMapping({USE_GRID_LIGHTING, USE_GRID_DELUXE_MAPPING});
        float halfLambert = (0.5f * cosine + 0.5f) * (0.5f * cosine + 0.5f);
        EXPECT_THAT(DrawPoint(), IsNear(Vec4(halfLambert * Vec3(0.5f, 0.5f, 1), 1))) << cosine;
    }
}

TEST_F(Drawing, TiledLightsAddTheLightsOfTheirTile) {
    // Each vector shares its 16 bytes with the scalar after it, which matches the std140 rule that
    // a vec3 starts on a multiple of 16. A change of order would shift what the program reads.
    struct Light {
        Vec3 center;
        float radius;
        Vec3 color;
        float type;
        Vec3 direction;
        float angle;
    };
    static_assert(sizeof(Light) == 48);
    constexpr int LAYERS = 4; // of 16 lights each
    constexpr float POINT = 0, SPOT = 1, SUN = 2;

    GL::Texture diffuse = Texture(0, {Vec4(1)});
    GL::Texture lightMap = Texture(4, {{0, 0, 0, 1}});
    GL::Texture flatNormals = Texture(1, {{0.5f, 0.5f, 0, 1}});
    GL::Buffer lights = GL::Buffer::Create();
    GL::Texture tiles = GL::Texture::Create();
    GLShader& program = BindLightMapping({USE_BSP_SURFACE});
    program.Set(u_Lights, lights.Get());

    // Light n of layer l is light (n - 1) * LAYERS + l.
    const uint32_t tile[LAYERS][4] = {{1 | 2 << 8, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    GL_SelectTexture(program.Unit(u_LightTiles));
    GL_BindTexture(GL_TEXTURE_3D, tiles.Get());
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA32UI, 1, 1, LAYERS, 0, GL_RGBA_INTEGER, GL_UNSIGNED_INT, tile);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    const Light above{{0, 0, 10}, 10, Vec3(100), POINT, {0, 0, 1}, 0.5f};
    const struct {
        int index;
        // A direction points from the surface back to the light: a spot above with (0, 0, 1)
        // shines down on the point, one with (0, 0, -1) shines away. A sun's share is the cosine
        // alone, without loss by distance.
        Light light;
        float expected;
    } cases[] = {
        {0, above, 100 / std::pow(3.57f, 4.0f)}, // at its radius; the attenuation enters squared
        {4, above, 100 / std::pow(3.57f, 4.0f)},
        {2, {{0, 0, 5}, 10, Vec3(1), SUN, {0, 0, 1}, 0}, 1},
        {2, {{0, 0, 5}, 10, Vec3(1), SUN, {0.6f, 0, 0.8f}, 0}, 0.8f},
        {0, {{0, 0, 10}, 10, Vec3(100), SPOT, {0, 0, 1}, 0.5f}, 100 / std::pow(3.57f, 4.0f)},
        {0, {{0, 0, 10}, 10, Vec3(100), SPOT, {0, 0, -1}, 0.5f}, 0}, // outside the cone
        {1, above, 0},                                               // in no list: layer 1 is empty
        {3, above, 0},                                               // behind a 0 of layer 3
    };
    for (const auto& [index, light, expected] : cases) {
        // The other lights are black, so whatever the tile lists besides the light under test adds
        // nothing.
        std::vector<Light> all(1024, Light{{0, 0, 10}, 10, Vec3(0), POINT, {0, 0, 1}, 0});
        all[index] = light;
        glBindBuffer(GL_UNIFORM_BUFFER, lights.Get());
        glBufferData(GL_UNIFORM_BUFFER, all.size() * sizeof(Light), all.data(), GL_STATIC_DRAW);
        EXPECT_THAT(DrawPoint(), IsNear(Vec4(Vec3(expected), 1))) << index;
    }
}

TEST_F(Drawing, ReliefMappingMovesTheTextureAlongTheViewUntilItMeetsTheHeightField) {
    GL::Texture diffuse = Ramp(0, 251);
    GL::Texture lightMap = Texture(4, {Vec4(1)});
    Attribute(ATTR_INDEX_TEXCOORD, {0.5f, 0.5f, 0, 0});
    // Seen at 45 degrees from -X, the displacement is (0.2, 0) for a depth scale of 0.2.
    const struct {
        bool inNormalMap;
        float height;
        float bias;
        // The result is 0.5 + (1 - height - bias) * 0.2: a height of 0.5 gives 0.6, and a bias of
        // 0.25 on top of it gives 0.55.
        float s;
    } cases[] = {
        {false, 0, 0, 0.7f}, // never met: the whole displacement
        {false, 0.5f, 0, 0.6f},
        {false, 0.5f, 0.25f, 0.55f},
        {true, 0.5f, 0, 0.6f},
    };
    for (const auto& [inNormalMap, height, bias, s] : cases) {
        std::vector<CompileMacro> macros = {USE_BSP_SURFACE, USE_RELIEF_MAPPING};
        if (inNormalMap)
            macros.push_back(USE_HEIGHTMAP_IN_NORMALMAP);
        GLShader& program = BindLightMapping(macros);
        program.Set(u_ViewOrigin, {-10, 0, 10});
        program.Set(u_ReliefDepthScale, 0.2f);
        program.Set(u_ReliefOffsetBias, bias);
        // The height is stored in the alpha of the normal map or in the green of the height map,
        // and the other place gets a different value, so reading the wrong one would give another
        // coordinate.
        GL::Texture normalMap = Texture(1, {{0.5f, 0.5f, 1, inNormalMap ? height : 1}});
        GL::Texture heightMap = Texture(2, {{0, inNormalMap ? 0 : height, 0, 1}});
        EXPECT_EQ(DrawPoint(), Vec4(std::floor(s * 251), 125, 0, 1)) << height << ' ' << bias;
    }
}

TEST_F(Drawing, ReflectionsFollowTheNormalMap) {
    // In the order +X, -X, +Y, -Y, +Z, -Z of the cube map targets, each with its own colour, so
    // the pixel names the face that was hit.
    const Vec4 faces[] = {{1, 0, 0, 1}, {2, 0, 0, 1}, {0, 1, 0, 1}, {0, 2, 0, 1}, {0, 0, 1, 1}, {0, 0, 2, 1}};
    GL::Texture cube = GL::Texture::Create();
    GL_SelectTexture(0);
    GL_BindTexture(GL_TEXTURE_CUBE_MAP, cube.Get());
    for (int face = 0; face < 6; face++)
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, &faces[face]);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    ASSERT_NE(gl_reflectionShader, nullptr);
    GLShader& program = *gl_reflectionShader;
    program.BindProgram();
    for (const auto* matrix : {&u_ModelViewProjectionMatrix, &u_ModelMatrix, &u_TextureMatrix})
        program.Set(*matrix, Mat4(1));
    program.Set(u_InverseLightFactor, 1);
    const struct {
        Vec3 viewOrigin;
        // A texel of 0.8 tilts the normal to (0.6, 0, 0.8); the view from straight above is then
        // reflected to (0.96, 0, 0.28), whose largest part is +X.
        Vec4 normalTexel;
        Vec4 face;
    } cases[] = {
        {{0, 0, 10}, {0.5f, 0.5f, 0, 1}, faces[4]},
        {{-10, 0, 5}, {0.5f, 0.5f, 0, 1}, faces[0]},
        {{0, 0, 10}, {0.8f, 0.5f, 0, 1}, faces[0]}, // tilted towards +X, by 0.6
        {{0, 0, 10}, {0.2f, 0.5f, 0, 1}, faces[1]},
    };
    for (const auto& [viewOrigin, normalTexel, face] : cases) {
        program.Set(u_ViewOrigin, viewOrigin);
        GL::Texture normalMap = Texture(1, {normalTexel});
        EXPECT_EQ(DrawPoint(), face) << viewOrigin.x << ' ' << normalTexel.x;
    }
    // A probe's picture already holds the light factor, which the reflection takes out again.
    program.Set(u_InverseLightFactor, 0.25f);
    program.Set(u_ViewOrigin, Vec3(0, 0, 10));
    GL::Texture flat = Texture(1, {Vec4(0.5f, 0.5f, 0, 1)});
    EXPECT_EQ(DrawPoint(), Vec4(0, 0, 0.25f, 1));
}

TEST_F(Drawing, SurfaceFogFollowsTheDepthBelowTheFogPlane) {
    GL::Texture fog = Ramp(0, 250);
    GLShader& program = *gl_fogGolva3Shader;
    program.SetActiveMacros(0);
    program.BindProgram();
    program.Set(u_ModelViewProjectionMatrix, Mat4(1));
    program.Set(u_ModelMatrix, Mat4(1));
    program.Set(u_InverseLightFactor, 1);
    program.Set(u_Color, Vec4(1));
    program.Set(u_FogDistanceVector, {0, 0, 0, 0.3f});
    const struct {
        Vec4 depthVector;
        float eyeT;
        // The coordinate runs from 1/32 without fog to 31/32 in full fog. From the eye at -8 to
        // the point at 9 the way is 17 long and 9 of it lie in the fog, hence 9 / 17 of the 30 /
        // 32 between.
        float t;
    } cases[] = {
        {{0, 0, 0, 1}, 1, 31 / 32.0f},                          // inside a volume without a surface
        {{0, 0, 0, 9}, -8, 1 / 32.0f + 30 / 32.0f * 9 / 17.0f}, // eye outside, point in the fog
        {{0, 0, 0, 0.5f}, -8, 1 / 32.0f},                       // eye outside, point above the fog
        {{0, 0, 0, -1}, 4, 1 / 32.0f},                          // eye inside, point above the fog
    };
    for (const auto& [depthVector, eyeT, t] : cases) {
        program.Set(u_FogDepthVector, depthVector);
        program.Set(u_FogEyeT, eyeT);
        EXPECT_EQ(DrawPoint(), Vec4(std::floor(0.3f * 250), std::floor(t * 250), 0, 1)) << eyeT;
    }
}

TEST_F(Drawing, GlobalFogThickensWithDepth) {
    GL::Texture fog = Texture(0, [] {
        std::vector<Vec4> ramp;
        for (int s = 0; s < 256; s++)
            ramp.emplace_back(1, 1, 1, s / 255.0f);
        return ramp;
    }());
    // Depth 0.2 gives s = 2 * 0.2 - 0.5 = -0.1, which would wrap round to 0.9 under the default
    // repeat mode.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GLShader& program = *gl_fogGlobalShader;
    program.BindProgram();
    program.Set(u_ModelViewProjectionMatrix, Mat4(1));
    program.Set(u_UnprojectMatrix, Mat4(1)); // the world position is the window position and depth
    program.Set(u_FogDistanceVector, {0, 0, 2, -0.5f});
    program.Set(u_InverseLightFactor, 0.5f);
    program.Set(u_Color, {0.2f, 0.4f, 0.6f, 1});
    float last = -1;
    for (float depth : {0.2f, 0.3f, 0.45f, 0.6f, 0.7f}) {
        GL::Texture depthMap = Texture(gl_fogGlobalShader->Unit(u_DepthMap), {Vec4(depth)});
        Vec4 pixel = DrawPoint();
        float s = std::clamp(2 * depth - 0.5f, 0.0f, 1.0f);
        EXPECT_THAT(pixel, IsNear(Vec4(0.1f, 0.2f, 0.3f, std::min(std::floor(s * 256), 255.0f) / 255))) << depth;
        EXPECT_GT(pixel.a, last);
        last = pixel.a;
    }
}

TEST_F(Drawing, CloudsLieOnASphereAboveTheViewer) {
    GL::Texture clouds = Ramp(1, 255);
    GLShader& program = *gl_skyboxShader;
    program.BindProgram();
    // Sends every vertex to the centre of the pixel, which leaves the position free to serve as
    // the view direction.
    program.Set(u_ModelViewProjectionMatrix, Mat4({0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}));
    // The cloud coordinate is an arc cosine, from 0 to pi; the scale turns it into 0 to 1, so
    // straight up, acos(0) = pi / 2, is 0.5.
    program.Set(u_TextureMatrix, Mat4(1 / std::numbers::pi_v<float>));
    program.Set(u_UseCloudMap, true);
    program.Set(u_CloudHeight, 512);
    program.Set(u_InverseLightFactor, 1);
    program.SetAlphaTest(STATE_ATEST_NONE, 0);

    // Straight up the sphere is met at (0, 0, R + h); on the horizon at sqrt(2Rh + h²) from the viewer.
    const float horizon = std::acos(std::sqrt(2 * 4096 * 512 + 512 * 512.0f) / 4608) / std::numbers::pi_v<float>;
    // On the horizon that is 2111 / 4608 = 0.458 with R = 4096 and h = 512, whose arc cosine over
    // pi is 0.349, texel 88 of 255.
    for (auto [direction, s] : {std::pair{Vec3(0, 0, 1), 0.5f}, {Vec3(1, 0, 0), horizon}}) {
        Position(direction);
        EXPECT_EQ(DrawPoint(), Vec4(std::floor(s * 255), 127, 0, 1)) << direction.x;
    }

    program.SetAlphaTest(STATE_ATEST_LT_128, 0);
    EXPECT_EQ(DrawPoint(), UNTOUCHED);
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

// One way to store shadow distances: the values of cg_shadows and r_evsmPostProcess, and the texel
// expected for a distance of 0.5. Mode 4 adds the square, 0.25; mode 6 with post-processing stores
// the plain distance like mode 2.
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
    // The host takes its settings when it is built, so the parameter is read in the constructor;
    // GoogleTest sets it before it builds the fixture.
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
        // Takes the place of the floating-point target of Drawing: light numbers are packed into
        // integers, which need an integer target to come through unchanged.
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
        // The filler lies behind the viewer, so it cannot enter a tile even if it were read. The
        // list must not exceed MAX_REF_LIGHTS, or resize would cut it.
        all.resize(MAX_REF_LIGHTS, {{0, 0, 5000}, 1});
        glBindBuffer(GL_UNIFORM_BUFFER, lights_.Get());
        glBufferData(GL_UNIFORM_BUFFER, all.size() * sizeof(TileLight), all.data(), GL_STATIC_DRAW);
        gl_lighttileShader->Set(u_numLights, static_cast<int>(lights.size()));

        std::vector<glm::uvec4> layers;
        for (int layer = 0; layer < 4; layer++) {
            gl_lighttileShader->Set(u_lightLayer, layer);
            // Tells a layer drawn as empty, 0, from one that was not drawn at all, 7.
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
    // Largest, smallest and mean distance, then the deviation, in the order in which the depth
    // tiles are drawn.
    GL::Texture depthTile_ = Texture(0, {{1000, 10, 500, 0}});
    GL::Buffer lights_ = GL::Buffer::Create();
};

TEST_F(LightTiles, ListTheLightsThatReachTheTileLayerByLayer) {
    // Light i goes to layer i % 4 with the number i / 4 + 1, and a further number pushes the
    // earlier ones up by a byte. Light 4 is thus number 2 of layer 0, giving 1 << 8 | 2, and light
    // 5 number 2 of layer 1.
    const std::vector<TileLight> lights = {
        {{0, 0, -100}, 10},   // inside
        {{500, 0, -100}, 10}, // beside the tile
        {{0, 0, 100}, 10},    // behind the viewer
        {{0, 0, -2000}, 10},  // beyond the tile's largest distance
        {{0, 0, -1150}, 100}, // reaches it with twice its radius
        {{0, 0, -1050}, 10},  // reaches it with the least radius, 64
    };
    using glm::uvec4;
    // Light 4 reaches back to 1150 - 2 * 100 = 950 and light 5 to at least 1050 - 64 = 986, both
    // within the tile's 1000.
    EXPECT_THAT(Layers(lights),
                testing::ElementsAre(uvec4(1 << 8 | 2, 0, 0, 0), uvec4(2, 0, 0, 0), uvec4(0), uvec4(0)));
}

TEST_F(LightTiles, KeepTheFirstSixteenOfALayerAndNoLightBeyondTheNumbers) {
    std::vector<TileLight> lights(100, {{0, 0, -100}, 10});
    // Layer 0 is offered 25 of the 100 lights; the first 16 fill four components of four bytes,
    // the earliest number in the highest byte.
    EXPECT_EQ(Layers(lights)[0], glm::uvec4(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10));

    lights.assign(MAX_REF_LIGHTS, {{0, 0, 5000}, 1});
    // The last four lights fall one to each layer, with the number MAX_REF_LIGHTS / 4. For 1024
    // lights that is 256, which a byte cannot hold, so they are left out.
    for (int i = MAX_REF_LIGHTS - 4; i < MAX_REF_LIGHTS; i++)
        lights[i] = {{0, 0, -100}, 10};
    EXPECT_THAT(Layers(lights), testing::Each(glm::uvec4(0)));
}

// Runs each case with r_arb_texture_gather on and off, since both ways of reading the depth must
// give the same tiles.
class DepthTiles : public Drawing, public testing::WithParamInterface<const char*> {
protected:
    static constexpr float FAR = 1000;
    static constexpr float SKY = 99999;

    DepthTiles() : Drawing({{"r_arb_texture_gather", GetParam()}}) {}

    /// The depth-buffer value at a view distance, where the near plane lies at 0.5.
    static float Depth(float distance) {
        float near = r_znear.Get();
        // At the near plane this is 0.5 and at FAR it is 1, the depth that the cases use for the
        // sky.
        return (-near * FAR / distance + 2 * FAR - near) / (2 * (FAR - near));
    }

    /// An image of the window's size, or of a fraction of it, whose first 4 by 4 texels are given row by row.
    static GL::Texture Image(int divisor, const std::vector<Vec4>& corner) {
        int width = (glConfig.windowWidth + divisor - 1) / divisor,
            height = (glConfig.windowHeight + divisor - 1) / divisor;
        std::vector<Vec4> texels(width * height, corner.back());
        // Texel i goes to row i / 4 and column i % 4: number 5 lands at (1, 1). The rest of the
        // image repeats the last entry, so a list that ends in sky is surrounded by it.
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
    // A block is drawn as largest, smallest and mean distance and the deviation. 20, 40, 20, 40
    // among sky gives 40, 20, 30 and 10, so the sky must stay out of the mean.
    const std::pair<std::vector<Vec4>, Vec4> cases[] = {
        {{sky}, {SKY, SKY, SKY, 0}},
        {{Vec4(Depth(50)), sky}, {50, 50, 50, 0}},
        {{Vec4(Depth(20)), Vec4(Depth(40)), Vec4(Depth(20)), Vec4(Depth(40)), sky}, {40, 20, 30, 10}},
    };
    Bind(*gl_depthtile1Shader);
    for (const auto& [texels, block] : cases) {
        GL::Texture depth = Image(1, texels);
        Vec4 drawn = DrawPoint();
        // Distances are compared as ratios, because an absolute error of 0.002 is out of reach for
        // 99999; the deviation may be 0 and is compared as it is.
        EXPECT_THAT(drawn / Vec4(block.x, block.y, block.z, 1), IsNear(Vec4(1, 1, 1, block.w))) << texels.size();
    }
}

TEST_P(DepthTiles, TilesMergeTheirBlocksThatAreNotSky) {
    const Vec4 sky(SKY, SKY, SKY, 0);
    // Without a block to merge, the range stays reversed, largest 0 and smallest SKY. Otherwise
    // the extremes are kept, 60 and 20, and means and deviations averaged, (2 + 4) / 2 = 3.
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

    // White attenuation maps and a black material map leave the light's colour unattenuated and
    // without a highlight, and the normal map is flat; the units are 0 to 4 in this order.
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
    // A third of 0.8 + 0.4 + 0.2 = 1.4 is 0.467. The weak scale -0.1 would give 0.06 but comes out
    // as 0.3, so the grey has a floor.
    const Vec4 grey(Vec3(1.4f * 0.3333f), 1);
    const struct {
        float scale;
        bool shadowing;
        // Distances as shares of the radius. A caster at 0.3 lies before the surface at 0.49 and
        // shades it, one at 0.6 does not. A darkening light draws where the caster is in front and
        // the clip map's is behind.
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
    // With boundaries -2 and 1 the first split ends before depth 0 and the second beyond it, hence
    // green. In the last row none of the first three boundaries lies beyond, and the third split
    // still takes the surface.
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
