/*
 * Checks what the lines of a stage turn into: its state word, colors, texture modifiers, image
 * requests and messages. Most tests walk a table of scripts, and each row is built as the material
 * "m" in a fresh registry, so rows don't affect one another. A reference to a built stage is good
 * until the next build. Three outcomes of a bad line are kept apart: a warning after which the
 * stage goes on, a material marked as default, and a drop.
 */
#include "material_fixture.h"
#include "support/drop.h"

namespace {

using Stage = MaterialTest;
using enum stageType_t;

// Meant for constant expressions, such as the "1+1" below, which yields 2.
float Value(const expression_t& expression) {
    return RB_EvalExpression(expression, -1, {});
}

const textureModifier_t& Mod(const shaderStage_t& stage, size_t position = 0) {
    return stage.bundle[0].texMods.at(position);
}

// The condition speaks of the stage as s. A comma inside braces or angle brackets would split the
// macro's arguments, so a condition with std::array<uint8_t, 4> needs parentheses of its own.
#define ROW(script, condition) HOLDS(script, shaderStage_t, condition)

TEST_F(Stage, BuildsItsStateWord) {
    // An empty stage writes depth, which is 0x20000. Blending takes that bit away, and
    // "depthwrite" brings it back on either side of the blend: 0x402 becomes 0x20402. GL_ONE with
    // GL_ZERO blends nothing, so the bit stays even after "maskDepth". A screenMap stage also
    // keeps it while blending, unless a glowMap is in the stage.
    const std::pair<std::string, uint32_t> cases[] = {
        {"", 0x20000},
        {"blendFunc add", 0x402},
        {"blend filter", 0x204},
        {"blend blend", 0x4010},
        {"blend none", 0x401},
        {"blendFunc gl_dst_alpha, GL_ONE_MINUS_SRC_COLOR", 0x1040},
        {"maskDepth blendFunc GL_ONE GL_ZERO", 0x20000},
        {"depthwrite blend add", 0x20402},
        {"blend add depthwrite", 0x20402},
        {"stage screenMap blend blend", 0x24010},
        {"stage screenMap glowMap g ;blend blend", 0x4010},
        {"alphaFunc GT0", 0x820000},
        {"alphaTest 0.2 ;alphaFunc LTENT", 0x2020000},
        {"alphaTest 0.2", 0x1820000},
        {"depthfunc equal wireFrame", 0x260000},
        {"depthfunc equal ignoreAlphaTest", 0x20000},
        {"maskDepth maskColor", 0x1c000000},
        {"maskDepth maskGreen maskAlpha", 0x28000000},
    };
    for (const auto& [script, bits] : cases) {
        EXPECT_EQ(BuildStage(script).stateBits, bits) << script;
        EXPECT_EQ(Messages(), "") << script;
    }

    // The setting must come before BuildStage, whose Start applies it. GT0 then yields the word
    // that "alphaTest 0.2" has in the table.
    Set("r_otBlend", "1");
    EXPECT_EQ(BuildStage("alphaFunc GT0").stateBits, 0x1820000u);
    EXPECT_TRUE(log.Contains("'GT0' will be replaced by 'GE128'"));
}

TEST_F(Stage, KeywordsHaveTheirEffect) {
    // Constant colors are multiplied by 255, cut to whole numbers and not clamped: 0.5 gives 127,
    // and 2 gives 510, which wraps to 254 in a byte. "rgbGen vertex" sets the alpha as well, even
    // after "alphaGen identity", while "exactVertex" leaves it at identity. A color with two
    // expressions leaves blue without operations and still reads the next line. The signs of
    // normalFormat multiply normalScale, so -x with 2 gives -2.
    const ScriptCase<shaderStage_t> cases[] = {
        ROW("blend add", s.rgbGen == colorGen_t::IDENTITY_LIGHTING),
        ROW("blend filter", s.rgbGen == colorGen_t::IDENTITY),
        ROW("alphaGen identity rgbGen vertex", s.rgbGen == colorGen_t::VERTEX && s.alphaGen == alphaGen_t::VERTEX),
        ROW("rgbGen exactVertex", s.rgbGen == colorGen_t::VERTEX && s.alphaGen == alphaGen_t::IDENTITY),
        ROW("colored inverseVertexColor", s.rgbGen == colorGen_t::ONE_MINUS_VERTEX && s.alphaGen == alphaGen_t::ENTITY),
        ROW("alphaGen const 0.2 rgbGen const ( 1 0.5 2 )",
            (s.constantColor == std::array<uint8_t, 4>{255, 127, 254, 51})),
        ROW("rgbGen wave noise 1 2 3 4 alphaGen wave sin 5 6 7 8",
            s.rgbWave == waveForm_t(genFunc_t::NOISE, 1, 2, 3, 4) && s.alphaWave.base == 5),
        ROW("rgbGen lightingDiffuse", s.type == DIFFUSEMAP),
        ROW("alphaGen portal 512", s.type == PORTALMAP && R_FindShaderByName("m")->portalRange == 512),
        ROW("color 1, 2, 3, 4", Value(s.redExp) == 1 && Value(s.blueExp) == 3 && Value(s.alphaExp) == 4 &&
                                    s.alphaGen == alphaGen_t::CUSTOM),
        ROW("color 1, 2 ;fog off", Value(s.greenExp) == 2 && s.blueExp.numOps == 0 && s.noFog),
        ROW("rgb 1+1 ;if 0 ;fresnelBias 3", s.rgbGen == colorGen_t::CUSTOM_RGB && Value(s.rgbExp) == 2 &&
                                                Value(s.ifExp) == 0 && Value(s.fresnelBiasExp) == 3),
        ROW("tcGen lightmap texGen environment tcGen base", s.tcGenEnvironment && !s.tcGenLightmap),
        ROW("tcGen skybox", s.type == SKYBOXMAP && s.colorRenderer == StageRenderer::SKYBOX),
        ROW("tcMod transform 1 2 3 4 5 6", Mod(s).matrix == Mat4(1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1)),
        ROW("tcMod scroll 1 -2 tcMod scale 3 4 tcMod rotate 5",
            Mod(s).scroll == Vec2(1, -2) && Mod(s, 1).scale == Vec2(3, 4) && Mod(s, 2).rotateSpeed == 5),
        ROW("tcMod turb 1 2 3 4 tcMod stretch square 5 6 7 8",
            Mod(s).wave.frequency == 4 && Mod(s, 1).wave == waveForm_t(genFunc_t::SQUARE, 5, 6, 7, 8)),
        ROW("shear 1, 2 ;rotate 3",
            Mod(s).texModType == TexModType::SHEAR && Value(Mod(s).tExp) == 2 && Value(Mod(s, 1).rExp) == 3),
        ROW("blend add depthFade 8", s.depthFade && s.depthFadeValue == 8),
        ROW("normalMap n", s.normalScale == Vec3(1, -1, 1) && s.collapseType == collapseType_t::GENERIC),
        ROW("normalFormat -x Y -Z ;normalScale 2 3 ;normalHeightMap n", s.normalScale == Vec3(-2, 3, -1)),
        ROW("normalFormat X Y -Z ;normalMap n", s.normalScale == Vec3(1)),
        ROW("physicalMap p", s.type == COLLAPSE_COLORMAP && s.enablePhysicalMapping && !s.enableSpecularMapping),
    };
    // The portal row can look up "m" as well, because the registry of its script stands until the
    // next row is built.
    for (const auto& [script, holds] : cases) {
        EXPECT_TRUE(holds(BuildStage(script))) << script;
        EXPECT_EQ(Messages(), "") << script;
    }
}

TEST_F(Stage, WarnsAndKeepsTheNextLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"what ever", "unknown shader stage parameter 'what' in shader 'm'"},
        {"blend", "missing parm for blend in shader 'm'"},
        {"blend GL_SRC_COLOR",
         "unknown blend mode 'GL_SRC_COLOR' in shader 'm', substituting GL_ONE|missing parm for blend in shader 'm'"},
        {"blend diffuseMap",
         "deprecated Strovian4 blend parameter 'diffuseMap' in shader 'm', better use it in place of 'map' keyword and "
         "pack related textures within the same stage"},
        {"stage what", "unknown stage parameter 'what' in shader 'm'"},
        {"alphaFunc GT1", "invalid alphaFunc name 'GT1' in shader 'm'"},
        {"depthfunc less", "unknown depthfunc 'less' in shader 'm'"},
        {"depthFade 0", "depthFade parameter <= 0 in 'm'|depth fade conflicts with depth mask in shader 'm'"},
        {"rgbGen const ( 1", "missing vector element in shader 'm'"},
        {"rgbGen what", "unknown rgbGen parameter 'what' in shader 'm'"},
        {"alphaGen lightingSpecular", "alphaGen lightingSpecular keyword not supported in shader 'm'"},
        {"tcGen vector ( 1 0 0 )", "unknown tcGen keyword 'vector' not supported in shader 'm'"},
        {"normalFormat X -Y", "missing normalFormat parm in shader 'm'"},
        {"normalFormat Y X Z", "unknown normalFormat parm in shader 'm': 'Y'"},
        {"normalScale 1", "missing normalScale parm in shader 'm'"},
        {"glowMap", "'map' missing parameter in shader 'm'"},
        {"glowMap missing", "R_FindImageFile could not find image 'missing' in shader 'm'"},
        {"glowMap g ;clampMap b", "keyword 'clampMap' cannot be used in collapsed shader 'm'"},
        {"specularMap s ;physicalMap",
         "Supposedly you shouldn't have a physicalMap after a specularMap (in shader 'm')?"},
    };
    for (const auto& [script, message] : cases) {
        // The added "fog off" shows that a faulty line costs no more than itself. If the parser
        // took a word from the next line for a missing parameter, noFog would stay false.
        EXPECT_TRUE(BuildStage(script + " ;fog off").noFog) << script;
        EXPECT_EQ(Messages(), message);
    }
    // The element read before the line ended counts, and the missing ones are 0.
    EXPECT_EQ(BuildStage("rgbGen const ( 1").constantColor, (std::array<uint8_t, 4>{255, 0, 0, 0}));
}

TEST_F(Stage, FailsItsMaterial) {
    // A missing image of "map" costs the whole material, while the same fault in "glowMap" above
    // is a warning.
    const std::pair<std::string, std::string> cases[] = {
        {"map", "'map' missing parameter in shader 'm'"},
        {"map missing", "R_FindImageFile could not find image 'missing' in shader 'm'"},
        {"animMap", "missing parameter for 'animMap' keyword in shader 'm'"},
        {"animMap 1 a missing", "R_FindImageFile could not find 'missing' in shader 'm'"},
        {"cameraCubeMap", "missing parameter for 'cubeMap' keyword in shader 'm'"},
        {"cubeMap missing", "R_FindCubeImage could not find 'missing' in shader 'm'"},
        {"videoMap", "missing parameter for 'videoMap' keyword in shader 'm'"},
        {"alphaFunc", "missing parameter for 'alphaFunc' keyword in shader 'm'"},
        {"depthFade", "missing parameter for 'depthFade' keyword in shader 'm'"},
        {"tcMod scroll 1", "missing scale scroll parms in shader 'm'"},
        {"tcMod turb", "missing tcMod turb parms in shader 'm'"},
        {"tcMod turb 1", "missing tcMod turb in shader 'm'"},
        {"tcMod spin", "unknown tcMod 'spin' in shader 'm'"},
    };
    for (const auto& [script, message] : cases) {
        // Build is used instead of BuildStage, which would throw at stages.at(0) if the failed
        // material had no stage. Further messages may follow the first, so the start of the log is
        // compared.
        EXPECT_TRUE(Build("{ ;" + script + " ;}").defaultShader) << script;
        EXPECT_TRUE(Messages().starts_with(message)) << script;
    }

    // Four modifiers are the most a bundle takes, whether written with tcMod or as a keyword of
    // their own. The fifth is a drop, not a default material. The text ends in ';' so that
    // "scroll" starts a line.
    const std::string four = "tcMod entityTranslate ;scale 1, 1 ;rotate 1 ;tcMod rotate 1 ;";
    EXPECT_EQ(BuildStage(four).bundle[0].texMods.size(), 4u);
    EXPECT_EQ(Testing::DropMessage([&] { BuildStage(four + "scroll 1, 1"); }),
              "ERROR: too many tcMod stages in shader 'm'");
}

TEST_F(Stage, AsksForImagesWithItsOptions) {
    // Keywords after the "map" line still shape the request, so the image can't be asked for
    // before they are read. A stage of type heathazeMap thus turns its image into a normal map.
    // The "clamp" and "nopicmip" of the material don't reach the frames of an animMap, but the
    // largest dimension does.
    const std::pair<std::string, imageParams_t> cases[] = {
        {"{ ;map x ;nearest sclamp tzeroClamp fitScreen alphaFunc GE128",
         {IMGFLAG_FIT_SCREEN | IMGFLAG_ALPHA_TEST, FILTER_NEAREST, {WRAP_CLAMP, WRAP_ZERO_CLAMP}}},
        {"nomipmaps edgeClamp imageMinDimension 8 imageMaxDimension 64 { ;map x",
         {IMGFLAG_NO_PICMIP, FILTER_LINEAR, WRAP_EDGE_CLAMP, 8, 64}},
        {"{ ;highQuality clampmap x nearest", {IMGFLAG_NO_PICMIP, FILTER_DEFAULT, WRAP_CLAMP}},
        {"nopicmip clamp imageMaxDimension 64 { ;animMap 2 x", {0, FILTER_DEFAULT, WRAP_REPEAT, 0, 64}},
        {"{ ;map x ;stage heathazeMap", {IMGFLAG_NORMAL_MAP}},
    };
    auto fields = [](const imageParams_t& p) {
        return std::tuple(p.bits, p.filter, p.wrapType.s, p.wrapType.t, p.minDimension, p.maxDimension);
    };
    for (const auto& [script, params] : cases) {
        // The rows leave their stage open, which allows keywords of the material in front of its
        // brace; the stage is closed here.
        Build(script + " ;}");
        EXPECT_EQ(fields(assets.requests["x"]), fields(params)) << script;
    }
}

TEST_F(Stage, KeepsThirtyTwoFrames) {
    std::string frames;
    for (int i = 0; i < 32; i++)
        frames += " f" + std::to_string(i);
    // The 33rd name would fail the material if it were looked up. No message shows that names past
    // f31 are skipped.
    const textureBundle_t& bundle = BuildStage("animMap 2.5" + frames + " missing").bundle[0];
    EXPECT_EQ(std::tuple(bundle.numImages, bundle.imageAnimationSpeed, bundle.image[31]->name),
              std::tuple(32, 2.5f, "f31"));
    EXPECT_EQ(Messages(), "");
}

TEST_F(Stage, SharesVideosByName) {
    // "intro" gains the directory "video/" and the ending ".roq", and case doesn't count, so a and
    // b share video 0. With v1 to v31 that makes 32 videos, and v32 is one too many.
    std::string script = "a { ;{ ;videoMap intro ;} ;} b { ;{ ;videoMap video/INTRO.RoQ ;} ;}";
    for (int i = 1; i <= 32; i++)
        script += Str::Format(" v%d { ;{ ;videoMap clips/v%d ;} ;}", i, i);
    // One start serves all these materials, since Build would begin again with a fresh registry
    // for each.
    Start(script);
    auto video = [](const std::string& name) -> const textureBundle_t& {
        return R_FindShader(name, shaderType_t::SCREEN_2D, 0)->stages.at(0).bundle[BUNDLE_COLOR];
    };
    for (const std::string name : {"a", "b"}) {
        EXPECT_TRUE(video(name).isVideoMap);
        EXPECT_EQ(video(name).videoMapHandle, 0);
        EXPECT_EQ(video(name).image[0]->name, "_cinematic0");
    }
    for (int i = 1; i < 32; i++)
        EXPECT_EQ(video(Str::Format("v%d", i)).videoMapHandle, i);
    EXPECT_EQ(assets.videos[31], "clips/v31.roq");
    EXPECT_EQ(Messages(), "");
    // The log was emptied just before, so both messages belong to v32, which gets no handle and
    // falls back to the default image.
    EXPECT_EQ(video("v32").videoMapHandle, -1);
    EXPECT_EQ(Messages(),
              "exceeded limit of 32 videos in level|"
              "Shader v32 has a color map stage with no image (using default as a fallback)");
}

TEST_F(Stage, FindsExtraMapsOnlyWhenAsked) {
    assets.extraMaps = {"alpha_norm", "alpha_glow", "alpha_luma", "_white_norm"};
    EXPECT_EQ(Images(BuildStage("map alpha.tga")), "alpha.tga _flat - _black _black");

    Set("r_otMaterial", "1");
    // A built-in image gets no extra maps, although "_white_norm" is on offer.
    EXPECT_EQ(Images(BuildStage("map _white")), "_white _flat - _black _black");
    const shaderStage_t& stage = BuildStage("map alpha.tga");
    // The extension is left out of the search, and "_luma" is taken over "_glow" where both exist.
    EXPECT_EQ(Images(stage), "alpha.tga alpha_norm - _black alpha_luma");
    EXPECT_TRUE(stage.type == COLLAPSE_COLORMAP && stage.heightMapInNormalMap && stage.normalScale == Vec3(1));

    // An implicit 3D material gets the extra maps too, but a picture registered for the screen
    // doesn't, even with the setting on.
    EXPECT_EQ(Images(R_FindShader("alpha", shaderType_t::STATIC_3D, 0)->stages.at(0)),
              "alpha alpha_norm - _black alpha_luma");
    EXPECT_FALSE(R_GetShaderByHandle(RE_RegisterShader("alpha", REGISTER_FIT_SCREEN))->stages.at(0).hasExtraMaps);
}

} // namespace
