// The life of the programs in a running renderer: set-up, permutations, uniforms, the cache and external sources.

#include "engine/renderer/glsl/programs.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <set>

#include "common/scope_exit.h"
#include "common/text.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/catalogue.h"
#include "engine/renderer/glsl/compiler.h"
#include "engine/renderer/glsl/deform.h"
#include "engine/renderer/glsl/setup.h"
#include "engine/renderer/glsl/shader_exception.h"
#include "engine/renderer/glsl/shader_manager.h"
#include "engine/renderer/glsl/sources.h"
#include "engine/renderer/glsl/stage_inputs.h"
#include "support/core/cvar_guard.h"
#include "support/death_tests.h"
#include "support/own_process.h"
#include "support/renderer/renderer_host.h"

namespace {

using testing::HasSubstr;
using Testing::RendererHost;
using testing::ThrowsMessage;

/// Counts the calls of one GL entry point while it lives.
template <auto& ENTRY>
class CallCounter {
public:
    CallCounter() {
        // The lambda captures nothing, so it converts to the plain function pointer that ENTRY is,
        // and its state has to be static. It returns nothing, so ENTRY must be a void function.
        // Two counters of one entry point must not live at once: the second would save the lambda
        // itself as real_, and the next call would recurse without end.
        calls_ = 0, real_ = std::exchange(ENTRY, [](auto... args) { calls_++, real_(args...); });
    }
    ~CallCounter() { ENTRY = real_; }

    // Gives the calls since the last Take, or since the counter was made, and starts again from 0,
    // so that each step of a test is counted by itself.
    int Take() { return std::exchange(calls_, 0); }

private:
    static inline std::remove_reference_t<decltype(ENTRY)> real_;
    static inline int calls_;
};

// Reads a uniform back from the program that is current, so the right one must be bound first. The
// GL writes as many floats as the uniform's type has, so T has to hold that many: Vec4 for four,
// Mat4 for sixteen.
template <typename T>
T ValueInGl(const UniformInfo& uniform) {
    T value{};
    GLint location = glGetUniformLocation(glState.currentProgram, uniform.name);
    glGetUniformfv(glState.currentProgram, location, reinterpret_cast<float*>(&value));
    return value;
}

// Gets the index that BindProgram and GetProgram take for a deform of one bulge stage. Equal
// heights share an index, and an infinite height gives 0; GlslRestart checks both.
int BulgeIndex(float height) {
    return GetDeformShaderIndex(std::array{deformStage_t{.kind = DeformKind::BULGE, .bulgeHeight = height}});
}

// The GLSL version to expect, and the environment that makes the driver report it. With an empty
// environment the driver has to report it by itself.
struct Driver {
    int glslVersion;
    RendererHost::Settings environment;
};

// GoogleTest calls this to show the parameter in its messages; otherwise it would dump the bytes
// of the struct.
void PrintTo(const Driver& driver, std::ostream* out) {
    *out << driver.glslVersion;
}

/// The renderer keeps the configuration that it found on the first driver of a process, so each test of these runs in
/// a process of its own.
class EveryDriver : public testing::TestWithParam<Driver> {};

/// Expects every program that exists to have built each of its legal permutations once, and returns their names.
std::set<std::string> ExpectAllPermutationsBuilt(const Testing::LogCapture& log) {
    std::set<std::string> built;
    for (const ProgramSpec& spec : ProgramCatalogue()) {
        // A null pointer means that the configuration did not call for this program, so no build
        // of it is expected.
        if (!*spec.variable)
            continue;
        int legal = 0;
        // Each value is one subset of the program's macros, with bit i standing for
        // spec.macros[i]. Two macros give the values 0 to 3; a program without macros has the
        // value 0 alone, its plain permutation.
        for (MacroBits macros = 0; macros < 1u << spec.macros.size(); macros++)
            legal += IsLegalPermutation(spec.macros, macros);
        // The words after the name matter: without them, the lines of generic2D would be counted
        // for generic as well.
        EXPECT_EQ(log.Count(Str::Format("building %s shader permutation", spec.name)), legal) << spec.name;
        built.insert(spec.name);
    }
    return built;
}

TEST_P(EveryDriver, BuildsEveryLegalPermutationAtStartAndNoOther) {
    Testing::InOwnProcess([] {
        // With lazy building off the start has to build everything, and with the cache off it
        // cannot load a binary instead. The features switched on bring in optional programs, such
        // as screen and contrast for r_bloom.
        RendererHost host({.settings = {{"r_lazyShaders", "0"},
                                        {"r_glslCache", "0"},
                                        {"r_reliefMapping", "1"},
                                        {"r_bloom", "1"},
                                        {"r_FXAA", "1"},
                                        {"r_ssao", "1"},
                                        {"r_liquidMapping", "1"},
                                        {"logs.level.default", "debug"}},
                           .environment = GetParam().environment});
        // Ends the test here if the override did not take, since the counts below would then say
        // nothing about this version.
        ASSERT_EQ(glConfig2.glslVersion, GetParam().glslVersion);
        EXPECT_EQ(host.Log().Count("building generic2D shader permutation"), 2);
        // Eighteen: no vertex macro, USE_VERTEX_SKINNING or USE_VERTEX_ANIMATION; no USE_TCGEN
        // macro, the environment or the lightmap one; and each of these nine with and without
        // USE_DEPTH_FADE. The pairs that exclude each other are what keeps it below 2 to the power
        // of 5, or 32.
        EXPECT_EQ(host.Log().Count("building generic shader permutation"), 3 * 3 * 2);
        EXPECT_EQ(host.Log().Count("USE_VERTEX_SKINNING USE_VERTEX_ANIMATION"), 0);
        EXPECT_EQ(host.Log().Count("glsl shaders took"), 1);
        EXPECT_THAT(ExpectAllPermutationsBuilt(host.Log()),
                    testing::IsSupersetOf({"lightMapping", "skybox", "fogGolva3", "fogGlobal", "heatHaze", "liquid",
                                           "screen", "contrast", "blurX", "blurY", "motionblur", "fxaa"}));

        // No program loads these, so nothing else would show that they have rotted.
        for (std::string name : {"dispersion_C", "refraction_C"}) {
            // The suffix picks the file of the stage, such as dispersion_C_vp.glsl. The headers of
            // the same stage go in front, because the text is compiled as one string and can use
            // what they declare.
            auto compile = [&](ShaderStage stage, const char* suffix) {
                return CompileShader(name, gl_shaderManager.headers.For(stage) + GetShaderText(name + suffix), stage);
            };
            GL::Shader vertex = compile(ShaderStage::VERTEX, "_vp.glsl");
            GL::Shader fragment = compile(ShaderStage::FRAGMENT, "_fp.glsl");
            LinkProgram(std::array{vertex.Get(), fragment.Get()});
        }
    });
}

// The first row takes the driver as it is, so it must offer 4.50 by itself; the other two hold
// Mesa down to an older GL and GLSL version.
INSTANTIATE_TEST_SUITE_P(
    Programs, EveryDriver,
    testing::Values(Driver{450},
                    Driver{150, {{"MESA_GL_VERSION_OVERRIDE", "3.2"}, {"MESA_GLSL_VERSION_OVERRIDE", "150"}}},
                    Driver{120, {{"MESA_GL_VERSION_OVERRIDE", "2.1"}, {"MESA_GLSL_VERSION_OVERRIDE", "120"}}}));

/// The permutations without a deform that the program of a row builds in the running configuration; 0 if it has none.
int LegalPermutations(std::string_view name) {
    for (const ProgramSpec& spec : ProgramCatalogue()) {
        if (spec.name != name || !*spec.variable)
            continue;
        int legal = 0;
        for (MacroBits macros = 0; macros < 1u << spec.macros.size(); macros++)
            legal += IsLegalPermutation(spec.macros, macros);
        return legal;
    }
    // A name that is not in the catalogue ends here too, so the result does not tell a misspelt
    // name from a program that was not made.
    return 0;
}

// A suite of its own, so that its tests are instantiated apart from those of EveryDriver; the
// parameter is the same.
class LightPrograms : public EveryDriver {};

// The lighting and shadow sources branch on many engine constants; each row reaches some of those branches.
TEST_P(LightPrograms, BuildInEveryShadowingModeAndLightRenderer) {
    // GetParam is static, so the lambda can call it without capturing the test.
    Testing::InOwnProcess([] {
        const std::string_view programs[] = {"forwardLighting_omniXYZ",
                                             "forwardLighting_projXYZ",
                                             "forwardLighting_directionalSun",
                                             "shadowFill",
                                             "depthtile1",
                                             "depthtile2",
                                             "lighttile"};
        const std::string FORWARD = "r_realtimeLightingRenderer=0 ";
        // Settings, and how many of the seven programs must exist under them. The tiled renderer
        // has depthtile1, depthtile2 and lighttile, so 3; shadows add shadowFill and
        // forwardLighting_projXYZ, which makes 5. The forward renderer has its three lighting
        // programs, and shadowFill as the fourth once there are shadows.
        const std::pair<std::string, int> configurations[] = {
            {"", 3},
            {"cg_shadows=4 r_reliefMapping=1", 5},
            {FORWARD + "r_normalMapping=0 r_specularMapping=0", 3},
            {FORWARD + "cg_shadows=2 r_softShadows=2 r_reliefMapping=1", 4},
            {FORWARD + "cg_shadows=3 r_softShadows=6 r_debugShadowMaps=7", 4},
            {FORWARD + "cg_shadows=4 r_softShadows=5 r_lightBleedReduction=0.5 r_parallelShadowSplits=4 "
                       "r_showParallelShadowSplits=1",
             4},
            {FORWARD + "cg_shadows=5 r_debugShadowMaps=2 r_parallelShadowSplits=0", 4},
            {FORWARD + "cg_shadows=6 r_softShadows=1 r_debugShadowMaps=5", 4},
            {FORWARD + "cg_shadows=6 r_evsmPostProcess=1 r_parallelShadowSplits=1", 4},
        };
        for (const auto& [configuration, present] : configurations) {
            SCOPED_TRACE(configuration);
            RendererHost::Settings settings = {
                {"r_lazyShaders", "0"}, {"r_glslCache", "0"}, {"logs.level.default", "debug"}, {"sv_cheats", "1"}};
            for (std::string_view setting : Str::Split(configuration, ' ')) {
                // Cuts the name off the front, so that setting is left with the value:
                // "cg_shadows=4" gives the name "cg_shadows" and leaves "4".
                std::string_view name = Str::TakeUntil(setting, '=');
                // The first configuration is an empty string, which must not become a setting
                // without a name.
                if (!name.empty())
                    settings[std::string(name)] = setting;
            }
            // Each configuration gets a renderer of its own, since the builds are counted in the
            // log of its start.
            RendererHost host({.settings = settings, .environment = GetParam().environment});
            int existing = 0;
            for (std::string_view name : programs) {
                int legal = LegalPermutations(name);
                existing += legal > 0;
                EXPECT_EQ(host.Log().Count(Str::Format("building %s shader permutation", name)), legal) << name;
            }
            // Without this, a program that wrongly was not made would pass unnoticed: it has 0
            // legal permutations and 0 lines in the log.
            EXPECT_EQ(existing, present);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Programs, LightPrograms,
    testing::Values(Driver{450},
                    Driver{150, {{"MESA_GL_VERSION_OVERRIDE", "3.2"}, {"MESA_GLSL_VERSION_OVERRIDE", "150"}}},
                    Driver{120, {{"MESA_GL_VERSION_OVERRIDE", "2.1"}, {"MESA_GLSL_VERSION_OVERRIDE", "120"}}}));

// Each macro here has to be one of lightMapping's own, because SetLegalMacros turns its place
// among them into a bit. A list that is no legal permutation is passed over and does not fail the
// test.
const std::vector<CompileMacro> LIGHT_MAPPING_PATHS[] = {
    {},
    {USE_BSP_SURFACE},
    {USE_BSP_SURFACE, USE_DELUXE_MAPPING, USE_RELIEF_MAPPING},
    {USE_BSP_SURFACE, USE_DELUXE_MAPPING, USE_REFLECTIVE_SPECULAR, USE_HEIGHTMAP_IN_NORMALMAP, USE_RELIEF_MAPPING},
    {USE_BSP_SURFACE, USE_DELUXE_MAPPING, USE_PHYSICAL_MAPPING},
    {USE_BSP_SURFACE, USE_GRID_LIGHTING},
    {USE_GRID_LIGHTING, USE_GRID_DELUXE_MAPPING, USE_VERTEX_SKINNING, USE_REFLECTIVE_SPECULAR},
    {USE_GRID_DELUXE_MAPPING, USE_VERTEX_ANIMATION, USE_PHYSICAL_MAPPING},
};

/// Switches the program to these macros if that is a legal permutation.
bool SetLegalMacros(GLShader& program, const std::vector<CompileMacro>& macros, std::string& names) {
    // Kept in a variable because both iterators have to come from one catalogue, and spec refers
    // into it until the function returns. The program must have a row there, as the result of the
    // search is used unchecked.
    auto catalogue = ProgramCatalogue();
    const ProgramSpec& spec = *std::find_if(catalogue.begin(), catalogue.end(),
                                            [&](const ProgramSpec& row) { return row.name == program.Name(); });
    MacroBits bits = 0;
    // Drops the macros of the list before, which would otherwise mix with these.
    program.SetActiveMacros(0);
    for (CompileMacro macro : macros) {
        // The place of the macro in the row is its bit: the third macro, at index 2, adds 4. A
        // macro that the program does not have would add a bit beyond all of its own.
        bits |= 1u << (std::find(spec.macros.begin(), spec.macros.end(), macro) - spec.macros.begin());
        program.SetMacro(macro, true);
        names.append(MacroName(macro)) += ' ';
    }
    // The macros stay set even when this is false, so the caller must not ask for the program
    // then.
    return IsLegalPermutation(spec.macros, bits);
}

TEST(Programs, LitProgramsBuildUnderEverySwitchThatTheirSourcesTest) {
    const RendererHost::Settings reflections = {{"r_reflectionMapping", "1"}, {"r_physicalMapping", "0"}};
    // insert leaves keys that are already there alone, so a case's own values win over the shared
    // ones.
    auto with = [&](RendererHost::Settings settings) {
        settings.insert(reflections.begin(), reflections.end());
        return settings;
    };
    const RendererHost::Settings cases[] = {
        with({}),
        with({{"r_showCubeProbes", "1"}}),
        {{"r_normalMapping", "0"}, {"r_specularMapping", "0"}},
        {{"r_deluxeMapping", "0"}, {"r_realtimeLightingRenderer", "0"}},
        {{"r_showLightTiles", "1"}, {"r_rimLighting", "1"}, {"r_halfLambertLighting", "0"}, {"r_glowMapping", "0"}},
        {{"r_showNormalMaps", "1"}},
        {{"r_showMaterialMaps", "1"}},
        {{"r_showLightMaps", "1"}},
        {{"r_showDeluxeMaps", "1"}},
        with({{"r_showReflectionMaps", "1"}}),
        {{"r_showVertexColors", "1"}},
    };
    for (RendererHost::Settings settings : cases) {
        SCOPED_TRACE(testing::PrintToString(settings));
        settings["r_reliefMapping"] = "1";
        // The settings are turned into constants for the sources when the renderer starts, so each
        // case needs a start of its own.
        RendererHost host({.settings = settings});
        // Having the key is enough to tell, because it comes from with() alone, and always with
        // the value 1.
        EXPECT_EQ(gl_reflectionShader != nullptr, settings.contains("r_reflectionMapping"));
        for (const auto& [name, value] : settings) {
            if (name.starts_with("r_show")) {
                // Shows that the setting reached the sources; a setting that was ignored would
                // build the ordinary branches again and prove nothing.
                EXPECT_THAT(gl_shaderManager.headers.engineConstants, HasSubstr("#define " + name));
            }
        }
        // Some of these are null in some cases, such as the reflection program without
        // reflections.
        for (GLShader* program : {gl_reflectionShader, gl_skyboxShader, gl_fogGolva3Shader, gl_fogGlobalShader}) {
            if (program) {
                EXPECT_NO_THROW(program->BuildAll()) << program->Name();
            }
        }
        // All of them would take minutes; these take each path of the source.
        for (const std::vector<CompileMacro>& macros : LIGHT_MAPPING_PATHS) {
            std::string names;
            // names is filled even if the list is refused, and tells in a failure which macros
            // were set.
            if (SetLegalMacros(*gl_lightMappingShader, macros, names)) {
                EXPECT_NO_THROW(gl_lightMappingShader->GetProgram()) << names;
            }
        }
    }
}

TEST(Programs, AreBuiltOnFirstUseAndShareTheirStagesAmongDeforms) {
    RendererHost host({.settings = {{"r_glslCache", "0"}}});
    // Asked for before the counting starts, so that anything compiled for the new deform is not
    // mistaken for a stage of the program.
    int bulge = BulgeIndex(1);
    CallCounter<glCompileShader> compiles;
    CallCounter<glUseProgram> binds;
    GLShader& program = *gl_genericShader;

    program.BindProgram();
    GLuint plain = glState.currentProgram;
    // One vertex and one fragment stage. The program with the bulge is another GL program, but it
    // is linked from these same stages, so it adds no compile.
    EXPECT_EQ(compiles.Take(), 2);
    EXPECT_NE(program.GetProgram(bulge), plain);
    EXPECT_EQ(compiles.Take(), 0);

    // Makes the plain program current, whatever GetProgram left bound, and throws that count away.
    // The second bind then asks for what is already current and must not reach the GL.
    program.BindProgram();
    binds.Take();
    program.BindProgram();
    EXPECT_EQ(binds.Take(), 0);

    // The two USE_TCGEN macros exclude each other. USE_SHADOWING is not a macro of generic, so
    // setting it has no effect and the message does not list it.
    program.SetMacro(USE_TCGEN_ENVIRONMENT, true);
    program.SetMacro(USE_TCGEN_LIGHTMAP, true);
    program.SetMacro(USE_SHADOWING, true);
    EXPECT_THAT([&] { program.BindProgram(); },
                ThrowsMessage<ShaderException>("Invalid shader configuration: shader = 'generic', macros = "
                                               "'USE_TCGEN_ENVIRONMENT USE_TCGEN_LIGHTMAP '"));
}

TEST(Programs, AskForTheAttributesOfTheirMacrosAndColours) {
    RendererHost host;
    GLShader& program = *gl_genericShader;
    program.SetMacro(USE_VERTEX_ANIMATION, true);
    program.BindProgram();
    program.SetColorModulate(colorGen_t::ONE_MINUS_VERTEX, alphaGen_t::VERTEX);
    EXPECT_EQ(ValueInGl<Vec4>(u_ColorModulate), Vec4(-1, -1, -1, 1));
    // Six attributes: bits 0 to 3, 5 and 6. Without the vertex colours and the animation, bits 0
    // to 2 remain, so those two account for bits 3, 5 and 6.
    EXPECT_EQ(program.VertexAttributes(), 0b1101111u);

    // Neither of these modes takes its value from the vertices. The mask follows the macros that
    // are set, so it changes below without another bind.
    program.SetColorModulate(colorGen_t::CONST, alphaGen_t::WAVEFORM);
    program.SetMacro(USE_VERTEX_ANIMATION, false);
    EXPECT_EQ(program.VertexAttributes(), 0b111u);
}

TEST(Uniforms, ReachTheGlOnlyWhenTheyChange) {
    RendererHost host;
    CallCounter<glUniform1f> floats;
    CallCounter<glUniform4f> vectors;
    CallCounter<glUniformMatrix4fv> matrices;
    CallCounter<glUniform4fv> arrays;
    GLShader& program = *gl_genericShader;
    program.BindProgram();

    // A uniform starts at 0 in the GL, so 0 is no change, and -0 compares equal to it; the last 2
    // repeats the one before.
    for (float value : {0.0f, -0.0f, 2.0f, 2.0f}) {
        program.Set(u_AlphaThreshold, value);
        program.Set(u_Color, Vec4(value));
        program.Set(u_TextureMatrix, Mat4(value));
        program.Set(u_Bones, std::array{Vec4(value)});
        // The program has no such uniform, so this must do nothing; otherwise the count of floats
        // would be 2.
        program.Set(u_LightRadius, value);
    }
    // The float and the matrix go once, for the first 2. The array goes all four times, as it is
    // not compared with what was sent before.
    EXPECT_EQ(std::tuple(floats.Take(), vectors.Take(), matrices.Take(), arrays.Take()), std::tuple(1, 2, 1, 4));
    EXPECT_EQ(ValueInGl<Mat4>(u_TextureMatrix), Mat4(2));

    // Each permutation has values of its own.
    for (bool fade : {true, false}) {
        program.SetMacro(USE_DEPTH_FADE, fade);
        program.BindProgram();
        program.Set(u_AlphaThreshold, 2);
        EXPECT_EQ(floats.Take(), fade ? 1 : 0);
    }
}

TEST(MaterialRecords, HaveTheLayoutThatTheDriverExpects) {
    RendererHost host;
    for (ProgramSpec spec : ProgramCatalogue()) {
        UniformLayout layout = LayOutUniforms(spec.uniforms, spec.useMaterialSystem);
        // The program keeps nothing in a material record, so there is no layout to compare.
        if (layout.std430Size == 0)
            continue;
        SCOPED_TRACE(spec.name);
        // The shader reads a record by a changing index and asks for the length, so that the
        // buffer is in use; a driver may drop what a shader does not use. ShaderPostProcess adds
        // the declarations, and the version goes in front of it all because GLSL wants it first.
        std::string source = ShaderPostProcess(layout,
                                               "void main() { Material m = materials[gl_VertexID];"
                                               "gl_Position = vec4(materials.length()); }\n");
        GL::Shader shader = CompileShader(spec.name, "#version 450\n" + source, ShaderStage::VERTEX);
        GL::Program program = LinkProgram(std::array{shader.Get()});

        for (const UniformSlot& slot : layout.slots) {
            // A uniform outside the record has no entry in the buffer that could be asked for.
            if (!slot.inRecord)
                continue;
            std::string name = std::string("materials[0].") + slot.info->name;
            // The answers come back in this order: where the member starts in record 0, then the
            // distance from one record to the next.
            const GLenum properties[] = {GL_OFFSET, GL_TOP_LEVEL_ARRAY_STRIDE};
            GLint bytes[2] = {};
            glGetProgramResourceiv(program.Get(), GL_BUFFER_VARIABLE,
                                   glGetProgramResourceIndex(program.Get(), GL_BUFFER_VARIABLE, name.c_str()), 2,
                                   properties, 2, nullptr, bytes);
            // The layout counts words of four bytes and the GL counts bytes. In a record of eight
            // words, a member at word 6 has offset 24, and the stride is 32.
            EXPECT_THAT(bytes, testing::ElementsAre(4 * slot.offset, 4 * (layout.std430Size + layout.padding))) << name;
        }
    }
}

TEST(MaterialRecords, CollectWhatIsSetOnATwinWithoutTheGl) {
    RendererHost host;
    // Makes a texture take a 64-bit handle, two words of the record, whatever the driver can do.
    // The old value comes back at the end of the test.
    ScopedValue bindless(glConfig2.bindlessTexturesInUse, true);
    // The uniforms are listed in another order than the record has, which shows that the layout
    // sorts them.
    const ProgramSpec spec = {.name = "twin",
                              .mainShaderName = "generic",
                              .useMaterialSystem = true,
                              .uniforms = {u_lightLayer, {u_ColorMap, 0}, u_ViewOrigin, u_FogColor}};
    GLShader twin(spec);
    twin.Set(u_lightLayer, 7);
    // The two halves differ, 1 below and 2 above, so that a swapped or lost half would show.
    twin.Set(u_ColorMap, 0x200000001);
    twin.Set(u_FogColor, {1, 0, 2});

    // Filled with 9 so that the padding has to be written as well: a word that was passed over
    // would still be 9.
    std::vector<uint32_t> record(twin.RecordSize(), 9);
    twin.WriteToBuffer(record);
    // u_FogColor takes words 0 to 2 as floats (0x3F800000 is 1, 0x40000000 is 2), and word 3 fills
    // up to the handle, whose low half comes first. Then comes u_lightLayer, and a last word of
    // padding rounds the record up to 8. u_ViewOrigin is not in it.
    EXPECT_THAT(record, testing::ElementsAre(0x3F800000, 0, 0x40000000, 0, 1, 2, 7, 0));
}

TEST(GlslRestart, ReplacesTheProgramsAndKeepsWhatOthersHold) {
    RendererHost host;
    int first = BulgeIndex(1), second = BulgeIndex(2);
    // Equal heights share an index, new ones count up from 1, and an infinite bulge counts as no
    // deform at all.
    EXPECT_EQ(std::tuple(first, second, BulgeIndex(1), BulgeIndex(INFINITY)), std::tuple(1, 2, 1, 0));
    gl_genericShader->BindProgram(second);
    GLSL_InitWorldShaders(3);
    // Set by hand to see that the command leaves it alone.
    glConfig2.cubeProbesBuilt = true;

    Testing::RunCommands("glsl_restart");
    // The old programs are gone, so none may be remembered as current; a stale number could make a
    // later bind skip glUseProgram.
    EXPECT_EQ(glState.currentProgram, 0u);
    // An index handed out before the command has to stay good, since its holders are not told of
    // the restart.
    gl_genericShader->BindProgram(second);
    EXPECT_EQ(BulgeIndex(2), second);
    EXPECT_TRUE(glConfig2.cubeProbesBuilt);
    EXPECT_THAT(gl_shaderManager.headers.world, HasSubstr("MAX_SURFACE_COMMANDS 3\n"));

    // A restart of the whole renderer does forget: the second bulge is now the first to be asked
    // for and gets 1, and the world's constant is back at 0.
    host.Restart();
    EXPECT_EQ(BulgeIndex(2), 1);
    EXPECT_THAT(gl_shaderManager.headers.world, HasSubstr("MAX_SURFACE_COMMANDS 0\n"));
    host.Stop(true);
    // The global pointer must not be left pointing at a program that no longer exists.
    EXPECT_EQ(gl_genericShader, nullptr);
}

TEST(Programs, ExistOnlyWhereTheConfigurationCallsForThem) {
    // The programs made that depend on a setting.
    auto optional = [] {
        std::set<std::string> names;
        for (const ProgramSpec& spec : ProgramCatalogue()) {
            // A row without a condition is called for in every configuration. Rows of the material
            // system are not expected here, as it is off throughout this test.
            bool calledFor = !spec.useMaterialSystem && (!spec.wanted || spec.wanted());
            EXPECT_EQ(calledFor, *spec.variable != nullptr) << spec.name;
            if (*spec.variable && spec.wanted)
                names.insert(spec.name);
        }
        return names;
    };
    using testing::UnorderedElementsAre;
    RendererHost host;
    EXPECT_THAT(optional(), UnorderedElementsAre("depthtile1", "depthtile2", "lighttile", "skybox", "heatHaze",
                                                 "portal", "motionblur"));
    // Settings last from one restart to the next: the sky and the heat haze stay off in the cases
    // below, which do not name them.
    host.Restart({{"r_realtimeLightingRenderer", "0"}, {"r_bloom", "1"}, {"r_drawSky", "0"}, {"r_heatHaze", "0"}});
    EXPECT_THAT(optional(), UnorderedElementsAre("forwardLighting_projXYZ", "forwardLighting_omniXYZ",
                                                 "forwardLighting_directionalSun", "screen", "contrast", "blurX",
                                                 "blurY", "portal", "motionblur"));
    // The tiled renderer keeps only the projected lights' program, for their shadows.
    host.Restart({{"r_realtimeLightingRenderer", "1"}, {"cg_shadows", "2"}, {"r_bloom", "0"}, {"r_noportals", "1"}});
    EXPECT_THAT(optional(), UnorderedElementsAre("depthtile1", "depthtile2", "lighttile", "forwardLighting_projXYZ",
                                                 "blurX", "blurY", "shadowFill", "debugShadowMap", "motionblur"));
    // Liquids show the portal view.
    host.Restart({{"r_liquidMapping", "1"}, {"cg_shadows", "0"}, {"r_realtimeLighting", "0"}});
    EXPECT_THAT(optional(), UnorderedElementsAre("portal", "liquid", "motionblur"));

    // Asking for r_ssao without the extension that it needs must give one message and no failure.
    host.Restart({{"r_ssao", "1"}, {"r_arb_texture_gather", "0"}}, true);
    EXPECT_EQ(host.Log().Count("SSAO not used because GL_ARB_texture_gather is not available."), 1);
}

TEST(Programs, AnImpossiblePermutationOnTheRenderThreadIsAFatalError) {
    // Runs the child as a fresh start of the test program, not as a fork of one that may already
    // have threads.
    const Testing::ThreadsafeDeathTests freshProcess;
    auto bindOnRenderThread = [] {
        RendererHost host({.settings = {{"r_smp", "1"}}});
        // No deform with the index 99 has been handed out. The wait below keeps the renderer alive
        // until the job has run.
        GLimp_PostRenderJob([] { gl_genericShader->BindProgram(99); });
        GLimp_AwaitRenderThread();
    };
    EXPECT_EXIT(bindOnRenderThread(), testing::ExitedWithCode(1), "");
}

class BinaryCacheTest : public testing::Test {
protected:
    // The permutation with macro bits 1, which is USE_DEPTH_FADE, the one that Rebuild binds.
    static constexpr std::string_view FILE_NAME = "glsl/generic2D/generic2D_1.bin";

    /// Sets the programs up anew and binds one permutation. Returns how many stages of it were compiled.
    int Rebuild() {
        CallCounter<glCompileShader> compiles;
        host.Log().Clear();
        GLSL_RestartGPUShaders();
        // This one is compiled at each set-up. Taking it here leaves the two stages of the program
        // as the result: 2 if they were compiled, 0 if the binary was loaded.
        EXPECT_EQ(compiles.Take(), 1) << "the deform shader";
        gl_generic2DShader->SetMacro(USE_DEPTH_FADE, true);
        gl_generic2DShader->BindProgram();
        // Loading a binary resets the uniforms, so the unit has to be set again after it, just as
        // after a link.
        EXPECT_EQ(ValueInGl<float>(u_DepthMap), 1) << "its texture unit";
        return compiles.Take();
    }

    /// The driver has a binary format only while its own cache is on.
    Testing::TempDir driverCache;
    RendererHost host{
        {.environment = {{"MESA_SHADER_CACHE_DISABLE", "false"}, {"MESA_SHADER_CACHE_DIR", driverCache.Path()}}}};
};

TEST_F(BinaryCacheTest, SparesTheSecondStartAllCompilingAndWriting) {
    EXPECT_EQ(Rebuild(), 2);
    // Made after the first build, so that its save is not counted.
    CallCounter<glGetProgramBinary> saves;
    EXPECT_EQ(Rebuild(), 0);
    // A permutation with a deform is not written to the cache.
    gl_generic2DShader->BindProgram(BulgeIndex(1));
    EXPECT_EQ(saves.Take(), 0);

    host.Restart({{"r_halfLambertLighting", "0"}});
    EXPECT_EQ(Rebuild(), 2) << "the engine constants have changed";
    host.Restart({{"r_glslCache", "0"}});
    EXPECT_EQ(Rebuild(), 2);
    // The build with the changed constants was saved; the one with the cache off was not.
    EXPECT_EQ(saves.Take(), 1);
}

TEST_F(BinaryCacheTest, ReplacesDamagedFiles) {
    Rebuild();
    const std::string sound = host.files.Home().Read(FILE_NAME);
    // Inverts one byte and keeps the size, so that the check of that field is what has to notice.
    auto flipped = [&](size_t offset) {
        return sound.substr(0, offset) + char(~sound[offset]) + sound.substr(offset + 1);
    };
    // A case without a message must be replaced without a word in the log.
    const struct {
        std::string_view what;
        std::string file;
        std::string message;
    } cases[] = {
        {"header cut", sound.substr(0, 63)},
        {"binary cut", sound.substr(0, 100), "^3Warn: Shader cache " + std::string(FILE_NAME) + " has wrong size"},
        {"version", flipped(0), "Invalidating shader binary cache"},
        {"source", flipped(4)},
        {"driver", flipped(8), "Invalidating shader binary cache"},
        {"macro", flipped(12)},
        {"macro count", flipped(55)},
        {"format", flipped(56)},
        {"binary", sound.substr(0, 64) + std::string(sound.size() - 64, 'x')},
    };
    for (const auto& [what, file, message] : cases) {
        SCOPED_TRACE(what);
        host.files.Home().Write(FILE_NAME, file);
        EXPECT_EQ(Rebuild(), 2);
        EXPECT_EQ(host.Log().Text(), message);
        // The rebuild has to have replaced the file as well, or this start would compile again.
        EXPECT_EQ(Rebuild(), 0);
    }
}

class ShaderPath : public testing::TestWithParam<const char*> {
protected:
    ShaderPath() {
        std::filesystem::copy(Testing::SourcePath("src/engine/renderer/shaders"), folder.Path());
        Cvar::SetValueForce("shaderpath", folder.Path());
    }

    /// The path, and which sources the renderer last took, for the tests after this one.
    Testing::CvarGuard cvars_;
    // Sets the value to itself, just to have it put back at the end.
    ScopedValue<ShaderKind> kind_{shaderKind, shaderKind};
    Testing::TempDir folder;
};

// The driver takes the version that it is told only once in a process.
TEST_P(ShaderPath, ABrokenSourceIsListedWithItsMarkerAndTheBuiltInOnesTakeOver) {
    Testing::InOwnProcess([&] {
        RendererHost host(
            {.settings = {{"r_lazyShaders", "1"}}, .environment = {{"MESA_GLSL_VERSION_OVERRIDE", GetParam()}}});
        GLSL_InitWorldShaders(0);
        // The name is not declared anywhere, so the driver's message has to contain it, which the
        // pattern below looks for.
        const std::string fault = "float f = missing;\n";
        for (auto [name, inFront] : {std::pair{"generic_vp.glsl", true},
                                     {"generic_vp.glsl", false},
                                     {"vertexSimple_vp.glsl", false},
                                     {"deformVertexes_vp.glsl", true}}) {
            SCOPED_TRACE(name);
            std::string sound = folder.Read(name);
            folder.Write(name, inFront ? fault + sound : sound + fault);
            host.Log().Clear();
            // The fault has to show at the restart itself, although r_lazyShaders is on and
            // nothing has been bound yet.
            GLSL_RestartGPUShaders();
            EXPECT_THAT(host.Log().Text(), testing::ContainsRegex("[0-9]: " + fault + "-+\\^-*\n0:[^\n]*missing"));
            EXPECT_TRUE(host.Log().Contains("External shaders failed: Couldn't compile vertex shader: "));
            EXPECT_TRUE(host.Log().Contains("Now using built-in shaders because external shaders failed."));
            // Throws if the built-in sources did not take over.
            gl_generic2DShader->BindProgram();
            // Repaired so that the next round has one fault; its restart tries the external
            // sources again.
            folder.Write(name, sound);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Glsl, ShaderPath, testing::Values("450", "150"));

// This test takes no parameter, so it must not call GetParam, though the fixture offers it.
TEST_F(ShaderPath, SourcesAreUsedWithInsertsAndConstantsAndNeverCached) {
    // The result goes into the output colour, because a linker drops a uniform that has no effect
    // and its value could then not be read back.
    folder.Write("own.glsl", "uniform float u_Time;\nfloat Own() { return u_Time * r_FBufSize.x; }");
    folder.Write("generic_fp.glsl", "#insert own\nDECLARE_OUTPUT(vec4)\nvoid main() { outputColor = vec4(Own()); }\n");
    RendererHost host;
    EXPECT_TRUE(host.Log().Contains("External shaders in use."));
    gl_generic2DShader->BindProgram();
    gl_generic2DShader->Set(u_Time, 3);
    EXPECT_EQ(ValueInGl<float>(u_Time), 3);
    EXPECT_FALSE(host.files.Home().Exists("glsl"));

    // A function that is declared but has no body compiles and fails at the link, so the error
    // comes from the bind and not from the restart.
    folder.Write("generic_fp.glsl", "void Missing();\nvoid main() { Missing(); }\n");
    GLSL_RestartGPUShaders();
    // The second attempt shows that a failed program is not kept as if it were built.
    for (int attempt = 0; attempt < 2; attempt++)
        EXPECT_THAT([] { gl_generic2DShader->BindProgram(); },
                    ThrowsMessage<ShaderException>("Shaders failed to link!"));
}

} // namespace
