/*
 * Builds small materials from script text and checks what finishing makes of them: the sort, the
 * merged or dropped stages, the images bound to a stage, and the companion shader for depth. A
 * test writes its script from the COLOR, LIGHT and With pieces, passes it to the fixture's Build
 * and inspects the shader that comes back. Renderer settings are read while a shader is built, so
 * a test changes them before the Build that should feel them.
 */
#include "material_fixture.h"

namespace {

using enum stageType_t;
using Types = std::vector<stageType_t>;

const std::string COLOR = "{ ;map a ;} ";
const std::string LIGHT = "{ ;map $lightmap ;blend filter ;} ";

std::string With(const std::string& lines) {
    return "{ ;map a ;" + lines + " ;} ";
}

class Finish : public MaterialTest {
protected:
    static Types TypesOf(const shader_t& shader) {
        Types types;
        for (const shaderStage_t& stage : shader.stages)
            types.push_back(stage.type);
        return types;
    }
};

TEST_F(Finish, ChoosesTheSort) {
    // The rows show which setting wins. Sky beats both an explicit sort and forceOpaque,
    // forceOpaque beats an explicit sort and blending, and an explicit sort beats the one that
    // polygonOffset would bring. The physicalMap stage of the second row is dropped, which leaves
    // a material without stages, and that sorts as fog.
    const std::pair<std::string, float> cases[] = {
        {COLOR, SS_OPAQUE},
        {"sort far " + With("stage physicalMap"), SS_FOG},
        {"skyparms - 1 - sort far", SS_ENV_FOG},
        {"skyparms - 1 - noFog", SS_ENV_NOFOG},
        {"skyparms - 1 - forceOpaque " + With("fog off"), SS_ENV_NOFOG},
        {"forceOpaque sort far " + With("blend add"), SS_OPAQUE},
        {"sort far polygonOffset ;" + COLOR, SS_FAR},
        {With("blend add"), SS_BLEND0},
        {With("blend add depthwrite"), SS_SEE_THROUGH},
        {With("stage heathazeMap blend add"), SS_BLEND0},
        {COLOR + With("stage heathazeMap"), SS_BLEND0},
        {"translucent " + COLOR, SS_DECAL},
    };
    for (const auto& [script, sort] : cases)
        EXPECT_EQ(Build(script).sort, sort) << script;
}

TEST_F(Finish, MergesAndDropsStages) {
    const std::string style = "{ ;map $lightmap ;tcGen lightmap blend GL_SRC_ALPHA GL_ONE ;} ";
    // A colour stage followed by a lightmap that multiplies it becomes one lit stage. The order
    // matters, and so do the details: a lightmap that comes first, vertex colours, environment
    // coordinates or an equal depth test each keep the two apart. A second lightmap is left as a
    // stage of its own.
    const std::tuple<std::string, Types, std::string> cases[] = {
        {COLOR + LIGHT, {DIFFUSEMAP}, ""},
        {With("specularMap s") + LIGHT, {COLLAPSE_DIFFUSEMAP}, ""},
        {LIGHT + COLOR, {LIGHTMAP, COLORMAP}, ""},
        {With("rgbGen vertex") + LIGHT, {COLORMAP, LIGHTMAP}, ""},
        {With("tcGen environment") + LIGHT, {COLORMAP, LIGHTMAP}, ""},
        {COLOR + "{ ;map $lightmap ;depthfunc equal ;}", {COLORMAP, LIGHTMAP}, ""},
        {COLOR + LIGHT + LIGHT, {DIFFUSEMAP, LIGHTMAP}, "more than one lightmap stage in shader 'm'"},
        {style + With("tcGen lightmap"), {STYLELIGHTMAP, STYLECOLORMAP}, ""},
        {COLOR + With("stage refractionMap"), {COLORMAP}, ""},
        {"{ }", {COLORMAP}, "Shader m has a color map stage with no image (using default as a fallback)"},
        {"{ stage liquidMap }", {}, "Shader m has a liquidMap stage with no image (ignored)"},
        {"{ stage screenMap }", {}, "Shader m has an undocumented type 11 stage with no image (ignored)"},
        {With("stage physicalMap"), {}, "Shader m has unexpected standalone physicalMap stage (ignored)"},
        {"glowMap g", {GLOWMAP}, "Missing renderer for stage type 1 in shader m, stage 0"},
    };
    for (const auto& [script, types, message] : cases) {
        EXPECT_EQ(TypesOf(Build(script)), types) << script;
        const std::string messages = Messages();
        // An empty message demands silence. Otherwise only the end is compared, since other lines
        // may come before the expected one.
        EXPECT_TRUE(message.empty() ? messages.empty() : messages.ends_with(message)) << messages;
    }
}

TEST_F(Finish, FoldsMapsIntoTheStagesThatUseThem) {
    const shader_t& shader = Build(
        "diffuseMap d ;{ ;map n ;stage bumpMap tcMod scale 2 2 ;normalIntensity 3 ;} "
        "specularMap s ;glowMap g ;reflectionMapBlended r");
    ASSERT_EQ(TypesOf(shader), (Types{DIFFUSEMAP, COLLAPSE_REFLECTIONMAP}));
    const shaderStage_t& lit = shader.stages[0];
    // The names follow the order of the bundle slots, with "-" for an empty one. The separate bump
    // stage is gone: its image, texture movement and intensity have moved into the lit stage.
    EXPECT_EQ(Images(lit), "d n - s g");
    // The reflection stage uses the same normal map n, so one bump stage serves both.
    EXPECT_EQ(Images(shader.stages[1]), "cube:r n - _black _black");
    EXPECT_EQ(lit.bundle[BUNDLE_NORMAL].texMods.size(), 1u);
    EXPECT_EQ(lit.normalIntensityExp.numOps, 1u);
    EXPECT_EQ(lit.normalScale, Vec3(1, -1, 1));
    EXPECT_TRUE(lit.enableNormalMapping && lit.enableDeluxeMapping && lit.enableSpecularMapping &&
                lit.enableGlowMapping);
    EXPECT_TRUE(shader.interactsWithLight && lit.dynamicLightPass && lit.shadowFillPass);
    // The four maps named outside a stage block bring one such notice each; the bump map has its
    // own block and brings none.
    EXPECT_EQ(log.Count("better move this line"), 4);
}

TEST_F(Finish, FollowsTheFeatureSwitches) {
    const std::string packed = "{ ;diffuseMap d ;normalHeightMap n ;specularMap s ;glowMap g ;";
    EXPECT_TRUE(Build(packed + "}").stages.at(0).enableReliefMapping);
    // An alpha test rules out relief mapping, although the same height map is given.
    EXPECT_FALSE(Build(packed + "alphaFunc GT0 }").stages.at(0).enableReliefMapping);

    glConfig2.normalMapping = glConfig2.specularMapping = glConfig2.reflectionMapping = false;
    Set("r_glowMapping", "0");
    // With normal mapping off, n still stays bound here. In the next material the alpha test has
    // ruled out relief mapping as well, and _flat takes its place.
    EXPECT_EQ(Images(Build(packed + "}").stages.at(0)), "d n - - _black");
    EXPECT_EQ(Images(Build(packed + "alphaFunc GT0 }").stages.at(0)), "d _flat - - _black");
    EXPECT_EQ(Images(Build(With("stage liquidMap")).stages.at(0)), "_white _flat - - _black");

    Set("r_heatHaze", "0");
    Set("r_lightStyles", "0");
    // Only the plain colour stage is left: heat haze and light styles are switched off just above,
    // and reflections were switched off earlier in this test.
    EXPECT_EQ(TypesOf(Build(COLOR + With("stage heathazeMap") + With("tcGen lightmap") + With("tcGen reflect"))),
              Types{COLORMAP});
    Set("r_showLightMaps", "1");
    EXPECT_EQ(TypesOf(Build(LIGHT + COLOR)), Types{LIGHTMAP});
}

TEST_F(Finish, ScalesOnlyUnlitStagesByTheInverseLightFactor) {
    // The third row starts with the same additive stage as the first, but a lit stage later in the
    // material takes the scaling away from it. With a decal sort the blended stage loses it while
    // the opaque one keeps it.
    const std::pair<std::string, bool> cases[] = {
        {With("blend add"), true},
        {With("blend filter"), false},
        {With("blend add") + COLOR + LIGHT, false},
        {"sort decal " + With("blend add"), false},
        {"sort decal " + COLOR, true},
    };
    for (const auto& [script, scales] : cases)
        EXPECT_EQ(Build(script).stages.at(0).scaleByInverseLightFactor, scales) << script;
}

TEST_F(Finish, GivesLightsTheirAttenuationStages) {
    EXPECT_EQ(TypesOf(Build(COLOR, shaderType_t::LIGHT)), Types{}) << "the tiled renderer has no use for them";

    Set("r_realtimeLightingRenderer", "0");
    // The falloff image comes from the script if it names one. Otherwise a plain stage gets the
    // default square light, and implicitMap gets an image without falloff.
    const std::pair<std::string, std::string> cases[] = {
        {COLOR, "lights/squarelight1a"}, {"lightFalloffImage z ;" + COLOR, "z"}, {"implicitMap a", "_noFalloff"}};
    for (const auto& [script, falloff] : cases) {
        const shader_t& light = Build(script, shaderType_t::LIGHT);
        ASSERT_EQ(TypesOf(light), (Types{ATTENUATIONMAP_XZ, ATTENUATIONMAP_XY})) << script;
        EXPECT_EQ(light.stages[0].bundle[0].image[0]->name, falloff);
        EXPECT_EQ(light.stages[1].bundle[0].image[0]->name, "a");
    }
}

TEST_F(Finish, MovesDepthWritesToACompanion) {
    // Plain opaque materials share one default depth shader. Culling or a deform that differs
    // calls for a companion named after the material, and an alpha test also needs the real image,
    // since the texture decides which pixels write depth.
    const std::tuple<std::string, std::string, std::string, uint32_t> cases[] = {
        {COLOR, "<default>$depth", "_white", 0x3c020000},
        {"cull none " + With("tcMod rotate 1") + COLOR, "m$depth", "_white", 0x3c020000},
        {"deform normal 1 1 " + COLOR, "m$depth", "_white", 0x3c020000},
        {With("alphaFunc GE128 blend add depthwrite"), "m$depth", "a", 0x3d820000},
    };
    for (const auto& [script, name, image, bits] : cases) {
        const shader_t& shader = Build(script);
        ASSERT_TRUE(shader.depthPrepassShader) << script;
        const shader_t& depth = *shader.depthPrepassShader;
        const shaderStage_t& stage = depth.stages.at(0);
        EXPECT_EQ(std::tuple(depth.name, stage.bundle[0].image[0]->name, stage.stateBits),
                  std::tuple(name, image, bits));
        EXPECT_TRUE(depth.sort == SS_DEPTH && depth.stages.size() == 1 && stage.bundle[0].texMods.empty()) << script;
        // Both passes must move the vertices alike, or the depth written first would not match the
        // surface drawn later.
        EXPECT_EQ(stage.deformIndex, shader.stages[0].deformIndex);
        // The companion has taken over the depth write, so the stage itself must no longer do it.
        EXPECT_FALSE(shader.stages[0].stateBits & STATE_DEPTHMASK_TRUE) << script;
    }

    for (const std::string& script :
         {With("depthfunc equal"), With("maskDepth"), "DECAL_MACRO " + COLOR, "skyparms - 1 - " + COLOR})
        EXPECT_FALSE(Build(script).depthPrepassShader) << script;

    // "$depth" adds 6 characters: 57 + 6 = 63 fits in 64 with the terminating zero, and 58 + 6 =
    // 64 does not. The longer name gets a message, and its own stage goes on writing depth.
    EXPECT_TRUE(R_FindShader(std::string(57, 'x'), shaderType_t::STATIC_3D, 0)->depthPrepassShader);
    const std::string name(58, 'x');
    EXPECT_TRUE(R_FindShader(name, shaderType_t::STATIC_3D, 0)->stages.at(0).stateBits & STATE_DEPTHMASK_TRUE);
    EXPECT_EQ(Messages(), "FinishShader Shader name " + name + "$depth length longer than MAX_GPATH 64");
}

TEST_F(Finish, RecordsTheFogPassAndTheStageCount) {
    glConfig2.materialSystemInUse = true;
    EXPECT_EQ(Build("surfaceParm fog").fogPassMode, FogPass::LESS_EQUAL);
    EXPECT_EQ(Build(With("blend add")).fogPassMode, FogPass::NONE);
    EXPECT_EQ(Build(COLOR + COLOR + COLOR + COLOR + COLOR).fogPassMode, FogPass::EQUAL);
    // No material here has more than five stages, yet 8 is recorded, so the number is rounded up
    // and cannot be read as an exact count.
    EXPECT_EQ(trMaterials.maxStages, 8);
}

} // namespace
