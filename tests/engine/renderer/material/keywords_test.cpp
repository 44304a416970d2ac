/*
 * Feeds general material keywords to the parser and checks the properties they set, the warnings
 * they raise and whether the result counts as a real material. The tests are tables of scripts run
 * through the fixture's Build, mostly with STAGE added so that the material has something to draw.
 * Messages returns the warnings of one row, joined by "|", and starts afresh for the next, so a
 * stray warning shows up in the row that caused it.
 */
#include "engine/renderer/material/alternates.h"
#include "material_fixture.h"

namespace {

using Keywords = MaterialTest;
using enum cullType_t;

// The leading ";" closes the line of the keyword under test, so the stage is not taken for one of
// its arguments.
const std::string STAGE = ";{ ;map a ;}";

// Pairs a script with a test of the built shader, which the condition calls s.
#define ROW(script, condition) HOLDS(script, shader_t, condition)

TEST_F(Keywords, SetTheMaterialsProperties) {
    Set("r_otMaterial", "1");
    // Some expected values are worked out from the arguments. The sun colour (3, 0, 4) has length
    // 5, so at strength 10 it becomes (6, 0, 8), and the angles 90 and 60 give the direction (0,
    // 0.5, 0.866). A wave divisor of 4 is stored as the spread 0.25. For match8, 51 of 255 is 0.2,
    // and the bias is 1 - 0.2 = 0.8. In the last row noFog stands only as an argument, so it must
    // not take effect.
    const ScriptCase<shader_t> cases[] = {
        ROW("noShadows translucent entityMergable noFog", s.noShadows && s.translucent && s.entityMergable && s.noFog),
        ROW("CULL NONE", s.cullType == TWO_SIDED),
        ROW("twoSided cull backside", s.cullType == BACK_SIDED),
        ROW("Sort Nearest", s.sort == 21),
        ROW("sort 5.5", s.sort == 5.5),
        ROW("sort nan", s.sort == SS_OPAQUE),
        ROW("surfaceParm nolightmap ;surfaceParm what ;nodraw stone", s.surfaceFlags == 0x480 && !s.contentFlags),
        ROW("surfaceParm translucent ;nodrop", s.contentFlags == 0xa0000000 && !s.translucent),
        ROW("polygonOffset 2", s.polygonOffset && s.polygonOffsetValue == 2 && s.sort == SS_DECAL),
        ROW("DECAL_MACRO", s.polygonOffset && s.polygonOffsetValue == 1),
        ROW("portal 300", s.isPortal && s.sort == SS_PORTAL && s.portalRange == 300),
        ROW("mirror", s.isPortal && s.portalRange == 1024),
        ROW("fogParms ( 1 .5 0 ) 200 junk",
            s.fogParms.color == Vec3(1, .5, 0) && s.fogParms.depthForOpaque == 200 && s.sort == SS_FOG),
        ROW("skyparms env/day 0 -", s.isSky && s.sky.outerbox->name == "cube:env/day" && s.sky.cloudHeight == 512 &&
                                        !s.sky.innerbox && trMaterials.hasSkybox),
        ROW("g3map_sun 3 0 4 10 90 60", s.stages.size() == 1 &&
                                            glm::distance(trMaterials.sunLight, Vec3(6, 0, 8)) < 1e-5 &&
                                            glm::distance(trMaterials.sunDirection, Vec3(0, .5, .866)) < 1e-3),
        ROW("deform autosprite2", s.autoSpriteMode == 2 && s.deforms.empty()),
        ROW("deformVertexes wave 4 square 1 2 3 4",
            s.deforms.at(0).spread == 0.25 && s.deforms[0].wave == waveForm_t(genFunc_t::SQUARE, 1, 2, 3, 4)),
        ROW("deform bulge 1 2 3 ;deform normal 4 5 ;deform flare 8",
            s.deforms.at(0).bulgeSpeed == 3 && s.deforms.at(1).wave.frequency == 5 &&
                s.deforms.at(2).kind == DeformKind::NONE && s.stages[0].deformIndex == 3),
        ROW("deform move 1 2 3 sin 0 1 0 1 ;deform rotgrow 4 5 6", s.deforms.at(0).wave.amplitude == 1 &&
                                                                       s.deforms.at(1).kind == DeformKind::ROTGROW &&
                                                                       s.deforms[1].moveVector == Vec3(4, 5, 6)),
        ROW("otoffsetmapping off 2 match8 51", s.noRelief && s.reliefDepthScale == 2 && s.reliefOffsetBias == 0.8f),
        ROW("wez_x noFog ;g3map_y noFog ;tesssize noFog ;light noFog implicitMapGL1 a+b solid nocompress", !s.noFog),
    };
    for (const auto& [script, holds] : cases) {
        EXPECT_TRUE(holds(Build(script + STAGE))) << script;
        EXPECT_EQ(Messages(), "") << script;
    }
}

TEST_F(Keywords, WarnAndKeepTheNextLine) {
    Set("r_otMaterial", "1");
    // Makes "red" a known word for "when", so that the rows can tell an unknown word from a
    // missing shader name.
    R_SetAltShaderTokens("red");
    // The parser does not always drop the rest of a faulty line: "ever" goes unmentioned after
    // "what", but the x after "when blue" is read as a keyword and warned of in turn. Three flares
    // use up the places for deforms, although nothing is drawn for them, so the sprite is one too
    // many.
    const std::pair<std::string, std::string> cases[] = {
        {"what ever", "unknown general shader parameter 'what' in 'm'"},
        {"cull", "missing cull parms in shader 'm'"},
        {"cull front", "invalid cull parm 'front' in shader 'm'"},
        {"sort", "missing sort parameter in shader 'm'"},
        {"g3map_sun 1 1 1 1 1", "missing parm for 'g3map_sun' keyword in shader 'm'"},
        {"fogParms ( 1 1 1 )", "missing parm for 'fogParms' keyword in shader 'm'"},
        {"skyparms - 1", "'skyParms' missing parameter in shader 'm'"},
        {"skyparms - 1 missing", "could not find cubemap 'missing' for inner skybox in shader 'm'"},
        {"deform", "missing deform parm in shader 'm'"},
        {"deform bulge 1", "missing deformVertexes bulge parm in shader 'm'"},
        {"deform twist", "unknown deformVertexes subtype 'twist' found in shader 'm'"},
        {"deform wave 0 sin 0 1 0 1", "illegal div value of 0 in deformVertexes command for shader 'm'"},
        {"deform wave 1 cos 0", "invalid genfunc name 'cos' in shader 'm'|missing waveform parm in shader 'm'"},
        {"deform flare 1 deform flare 1 deform flare 1 deform sprite", "MAX_SHADER_DEFORMS in 'm'"},
        {"otoffsetmapping", "invalid parm for otoffsetmapping keyword in shader 'm'"},
        {"otoffsetmapping linear 1 bias",
         "unsupported parm for otoffsetmapping keyword in shader 'm'|missing parm for otoffsetmapping keyword in "
         "shader 'm'"},
        {"otglow 1", "unknown Ostrelle shader parameter 'otglow' in 'm'"},
        {"when blue x", "unknown parameter 'blue' for 'when' in 'm'|unknown general shader parameter 'x' in 'm'"},
        {"when red", "missing shader name for 'when'"},
        {"parallax 1",
         "deprecated keyword 'parallax' in shader 'm', this was a workaround for a design flaw, there is no need for "
         "it"},
    };
    for (const auto& [script, message] : cases) {
        // noFog on the following line has to take effect, which shows that the fault did not
        // swallow the line break.
        EXPECT_TRUE(Build(script + " ;noFog" + STAGE).noFog) << script;
        EXPECT_EQ(Messages(), message);
    }
}

TEST_F(Keywords, LeaveOutDeformsThatCannotBeDrawn) {
    // The numbers are chosen to leave the range of a float: 1e99 and -1e39 become infinite when
    // read, and 1e-45 is so small that its reciprocal, the spread, does.
    const std::pair<std::string, std::string> cases[] = {
        {"deform wave 1", "missing waveform parm in shader 'm'|ignoring deformVertexes wave"},
        {"deform move 1 2 3 ;", "missing waveform parm in shader 'm'|ignoring deformVertexes move"},
        {"deform move 1e99 0 0 sin 0 1 0 1", "ignoring deformVertexes move"},
        {"deform wave 1e-45 sin 0 1 0 1", "ignoring deformVertexes wave"},
        {"deform bulge 1 1 -1e39", "ignoring deformVertexes bulge"},
    };
    for (const auto& [script, message] : cases) {
        const shader_t& shader = Build(script + " ;deform rotgrow 1 2 3 ;noFog" + STAGE);
        EXPECT_TRUE(shader.noFog) << script;
        // The rejected deform takes up no place, so the valid one after it is the only entry.
        ASSERT_EQ(shader.deforms.size(), 1u) << script;
        EXPECT_EQ(shader.deforms[0].kind, DeformKind::ROTGROW);
        EXPECT_TRUE(Messages().starts_with(message)) << script;
    }
}

TEST_F(Keywords, OfOstrelleNeedTheirSetting) {
    EXPECT_FALSE(Build("otoffsetmapping off 1 ;otreflectcube sky2" + STAGE).noRelief);
    // While the setting is off, the arguments of otoffsetmapping are skipped with it, but sky2 is
    // read as a keyword of its own and gives the third message.
    EXPECT_EQ(Messages(),
              "disabled Ostrelle shader parameter 'otoffsetmapping' in 'm'|"
              "disabled Ostrelle shader parameter 'otreflectcube' in 'm'|"
              "unknown general shader parameter 'sky2' in 'm'");

    Set("r_otMaterial", "1");
    // With the setting on, the single keyword is enough to make a stage, since no STAGE is added
    // here.
    const shaderStage_t& stage = Build("otreflectcube sky2", shaderType_t::SCREEN_2D).stages.at(0);
    EXPECT_EQ(Messages(), "");
    EXPECT_EQ(stage.bundle[0].image[0]->name, "cube:sky2");
    EXPECT_EQ(stage.stateBits, 0x404u);
}

TEST_F(Keywords, DecideWhetherTheBodyIsAMaterial) {
    std::string fifteen;
    for (int i = 0; i < 15; i++)
        fifteen += STAGE;
    // A body without stages is a default shader unless something else gives it a purpose, as
    // surfaceParm fog, forceOpaque and skyparms do. Fifteen stages are accepted and a sixteenth is
    // refused. An image named outside a stage, like lightFalloffImage, takes one of these places
    // too. A fault of this kind turns the whole material into the default, even when the stages
    // before it were good.
    const std::tuple<std::string, bool, std::string> cases[] = {
        {"cull none", true, ""},
        {"surfaceParm fog", false, ""},
        {"forceOpaque", false, ""},
        {"skyparms - 1 -", false, ""},
        {fifteen, false, ""},
        {fifteen + STAGE, true, "too many stages in shader m"},
        {fifteen + ";lightFalloffImage a", true, "too many stages in shader m"},
        {"fogParms 1 1 1" + STAGE, true, "missing parenthesis in shader 'm'"},
        {"{ map a }", true, "no concluding '}' in shader m"},
    };
    for (const auto& [script, defaulted, message] : cases) {
        EXPECT_EQ(Build(script).defaultShader, defaulted) << script;
        EXPECT_EQ(Messages(), message);
    }
}

} // namespace
