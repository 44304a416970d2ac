/*
 * Checks the catalogue of GLSL programs and the code that works from it: which macro combinations
 * are legal, how uniforms move into a material record, and how alpha-test bits turn into a
 * threshold. Rows are found by name through Row. The permutation test writes the flags of
 * glConfig2 by hand, first with the features on, then with all of them off.
 */
#include "engine/renderer/glsl/catalogue.h"

#include <gmock/gmock.h>

#include <set>

#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/state_bits.h"
#include "engine/renderer/glsl/stage_inputs.h"
#include "engine/renderer/glsl/uniform_layout.h"

namespace {

// The name must be in the catalogue, as the search result is dereferenced as it is.
const ProgramSpec& Row(std::string_view name) {
    auto catalogue = ProgramCatalogue();
    return *std::find_if(catalogue.begin(), catalogue.end(), [&](const ProgramSpec& row) { return row.name == name; });
}

TEST(Catalogue, IsWholeAndConsistent) {
    std::set<GLShader**> variables;
    std::set<int> uniforms;
    for (const ProgramSpec& row : ProgramCatalogue()) {
        variables.insert(row.variable);
        EXPECT_LE(row.macros.size(), MAX_SHADER_MACROS);
        for (const ProgramUniform& uniform : row.uniforms) {
            uniforms.insert(uniform.info->id);
            // A unit belongs to the samplers and to u_Lights, which is no sampler but is set to a
            // buffer.
            EXPECT_EQ(uniform.unit != ProgramUniform::NO_UNIT,
                      IsSampler(uniform.info->kind) || uniform.info == &u_Lights)
                << row.name << ' ' << uniform.info->name;
        }
    }
    EXPECT_EQ(variables.size(), 38u);
    EXPECT_EQ(uniforms.size(), size_t{UNIFORM_ID_LIMIT});
}

TEST(Catalogue, TwinsLoseTheBonesAndGainTheirOwnUniforms) {
    EXPECT_EQ(Row("lightMapping").uniforms.size(), 32u);
    EXPECT_EQ(Row("lightMappingMaterial").uniforms.size(), 33u);
    EXPECT_EQ(Row("lightMappingMaterial").macros[1], USE_VERTEX_ANIMATION);
}

TEST(Permutations, AreRefusedForConflictsAndForFeaturesThatAreOff) {
    auto legal = [](MacroBits macros) { return IsLegalPermutation(Row("lightMapping").macros, macros); };
    glConfig2.vertexSkinningAvailable = glConfig2.deluxeMapping = glConfig2.specularMapping = true;
    glConfig2.physicalMapping = glConfig2.reliefMapping = true;
    // Each refused word joins bits that are legal apart: 24 is 8 | 16, and these pass in 9 and 48.
    // With the features on, the refusal comes from the conflict.
    for (MacroBits macros : {6, 33, 24, 40, 768})
        EXPECT_FALSE(legal(macros)) << macros;
    for (MacroBits macros : {0, 2, 9, 48, 64, 128, 256, 512})
        EXPECT_TRUE(legal(macros)) << macros;

    glConfig2 = {};
    for (MacroBits macros : {2, 8, 32, 64, 128, 256, 512})
        EXPECT_FALSE(legal(macros)) << macros;
    EXPECT_TRUE(legal(1 | 4 | 16));
}

TEST(MaterialRewriting, MovesUniformsIntoAPaddedRecord) {
    // The record is 32 bytes: vec3 12, padding 4, uvec2 8, float 4, padding 4, a multiple of the
    // 16 that std430 asks for a structure with a vec3. u_CurrentMap and u_Lights stay outside it.
    const ProgramUniform uniforms[] = {u_Time, u_CurrentMap, u_ColorMap, u_FogColor, u_Lights};
    EXPECT_EQ(ShaderPostProcess(LayOutUniforms(uniforms, true), "uniform float u_Time;\nuniform u_Lights {\nx;"),
              "#define USE_MATERIAL_SYSTEM\n\nstruct Material {\n"
              "  vec3 u_FogColor;\n  int u_FogColor_padding;\n  uvec2 u_ColorMap;\n  float u_Time;\n"
              "  int material_padding0;\n};\n\n"
              "layout(std430, binding = 0) readonly buffer materialsSSBO {\n  Material materials[];\n};\n\n"
              "#define u_FogColor materials[baseInstance].u_FogColor\n"
              "#define u_ColorMap_initial uvec2( materials[baseInstance].u_ColorMap )\n"
              "#define u_Time materials[baseInstance].u_Time\n\n"
              "uniform sampler2D u_CurrentMap;\n\n"
              "uniform u_Lights {\nx;\n");
    EXPECT_EQ(ShaderPostProcess(LayOutUniforms(Row("screenMaterial").uniforms, true), "uniform x;"), "uniform x;");
}

TEST(StageInputs, AlphaTestsBecomeThresholds) {
    // The entity's alpha 51 is 51 / 255 = 0.2. Tests for greater give 1 - 0.2 = 0.8, tests for
    // less give 0.2 - 2 = -1.8, so the sign tells the direction.
    const std::pair<uint32_t, float> cases[] = {
        {STATE_ATEST_NONE, 1.5f},   {STATE_ATEST_GT_0, 1},       {STATE_ATEST_LT_128, -1.5f},
        {STATE_ATEST_GE_128, 0.5f}, {STATE_ATEST_LT_ENT, -1.8f}, {STATE_ATEST_GT_ENT, 0.8f},
        {STATE_ATEST_BITS, 1.5f},
    };
    for (auto [test, threshold] : cases)
        EXPECT_FLOAT_EQ(AlphaThreshold(test | STATE_DEFAULT, 51), threshold) << test;
    r_otBlend.Set(true);
    EXPECT_EQ(AlphaThreshold(STATE_ATEST_GT_0, 0), 0.5f);
}

} // namespace
