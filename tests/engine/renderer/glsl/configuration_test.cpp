// What the features and the headers make of drivers that exist only on paper.

#include <gmock/gmock.h>

#include "common/text.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/glsl/features.h"
#include "engine/renderer/glsl/headers.h"
#include "support/core/log_capture.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

/// Starts from a driver that lacks nothing and from the default settings, and changes the "name=value" ones.
class Configuration {
public:
    // Registers the settings first so that each former value exists to be saved, then sets the new
    // ones and registers again so that the renderer takes them up. A name may appear once: values
    // are put back in the order saved, so a repeat would restore the first change.
    explicit Configuration(std::string_view settings) {
        // Assigning a whole object clears what an earlier case left; everything not named here
        // goes back to its default.
        glConfig2 = {.glCoreProfile = true, .glslVersion = 450, .max3DTextureSize = 256, .maxVertexSkinningBones = 100};
        for (bool* available : {&glConfig2.uniformBufferAvailable, &glConfig2.textureIntegerAvailable,
                                &glConfig2.textureFloatAvailable, &glConfig2.vertexSkinningAvailable})
            *available = true;

        // Set ahead of the listed settings, among them the r_show ones, and not saved in former_.
        Cvar::SetValue("sv_cheats", "1");
        R_RegisterSettings();
        for (std::string_view value : Str::Split(settings, ' ')) {
            // This cuts the name off the front, so "r_bloom=1" leaves "1" in value.
            std::string_view name = Str::TakeUntil(value, '=');
            former_.emplace_back(name, Cvar::GetValue(name));
            Cvar::SetValue(name, value);
        }
        R_RegisterSettings();
    }

    ~Configuration() {
        for (const auto& [name, value] : former_)
            Cvar::SetValue(name, value);
    }

private:
    std::vector<std::pair<std::string, std::string>> former_;
};

// Lists the features that are on, each followed by a blank and in the order of the table, so the
// expected texts end in a blank too.
std::string FeaturesOn() {
    const std::pair<std::string, bool> features[] = {
        {"lights", glConfig2.realtimeLighting},
        {"grading", glConfig2.colorGrading},
        {"shadows", glConfig2.shadowMapping},
        {"deluxe", glConfig2.deluxeMapping},
        {"normal", glConfig2.normalMapping},
        {"specular", glConfig2.specularMapping},
        {"physical", glConfig2.physicalMapping},
        {"relief", glConfig2.reliefMapping},
        {"bloom", glConfig2.bloom},
        {"blur", glConfig2.motionBlur},
        {"material", glConfig2.materialSystemInUse},
        {"bindless", glConfig2.bindlessTexturesInUse},
    };
    std::string names;
    for (const auto& [name, on] : features)
        names += on ? name + ' ' : "";
    return names;
}

// The two limits count outside the core profile: with the profile on, the zeros that Configuration
// leaves in them raise no warning.
void Limit(int aluInstructions, int texIndirections) {
    glConfig2.glCoreProfile = false;
    glConfig2.maxAluInstructions = aluInstructions;
    glConfig2.maxTexIndirections = texIndirections;
}

TEST(Features, FollowTheSettingsAndGoOffWithAWarningWhereTheDriverLacksSomething) {
    // The limits are tried on both sides of their edges: 128 instructions and 16 indirections are
    // enough, 127 or 15 are not. In these cases r_deluxeMapping=0 also takes normal, specular and
    // physical mapping off the list.
    const struct {
        std::string_view settings;
        void (*driver)();
        std::string_view on;
        // Parts of the expected lines, in the order logged; left out, it demands a silent log.
        std::vector<std::string_view> warnings;
    } cases[] = {
        {"cg_shadows=2 r_bloom=1", [] { Limit(128, 16); },
         "lights grading shadows deluxe normal specular physical bloom blur "},
        {"r_deluxeMapping=0 r_reliefMapping=1", [] {}, "lights grading relief blur "},
        {"r_deluxeMapping=0",
         [] { glConfig2.uniformBufferAvailable = glConfig2.textureIntegerAvailable = false; },
         "grading blur ",
         {"GL_ARB_uniform_buffer_object is not", "GL_EXT_texture_integer is not"}},
        {"r_deluxeMapping=0 r_realtimeLightingRenderer=0", [] { glConfig2.uniformBufferAvailable = false; },
         "lights grading blur "},
        {"r_deluxeMapping=0",
         [] { glConfig2.max3DTextureSize = 0; },
         "blur ",
         {"Tiled dynamic light renderer disabled because of missing 3D", "Color grading disabled"}},
        {"r_deluxeMapping=0 cg_shadows=2",
         [] { glConfig2.textureFloatAvailable = false; },
         "lights grading blur ",
         {"Shadow mapping disabled because ARB_texture_float"}},
        {"r_reliefMapping=1",
         [] { Limit(127, 16); },
         "grading blur ",
         {"Tiled dynamic light rendered disabled", "Deluxe", "Normal", "Specular", "Physical",
          "Relief mapping disabled because GL_MAX_PROGRAM_ALU_INSTRUCTIONS_ARB is too small: 127"}},
        {"r_deluxeMapping=0 cg_shadows=3 r_bloom=1",
         [] { Limit(128, 15); },
         "lights grading ",
         {"Shadow mapping", "Bloom",
          "Motion blur disabled because GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB is too small: 15"}},
        {"r_deluxeMapping=0 r_materialSystem=1", [] { glConfig2.bindlessTexturesAvailable = true; },
         "lights grading blur "},
        {"r_deluxeMapping=0 r_materialSystem=1", [] { glConfig2.materialSystemAvailable = true; },
         "lights grading blur material bindless "},
        {"r_deluxeMapping=0 r_preferBindlessTextures=1", [] { glConfig2.bindlessTexturesAvailable = true; },
         "lights grading blur bindless "},
    };
    for (const auto& [settings, driver, on, warnings] : cases) {
        SCOPED_TRACE(settings);
        Configuration configuration(settings);
        // The driver is changed after Configuration, whose constructor would overwrite it, and
        // before the capture, so just the lines of EnableAvailableFeatures are counted.
        driver();
        Testing::LogCapture log;
        EnableAvailableFeatures();
        EXPECT_EQ(FeaturesOn(), on);
        // Stops here on a mismatch, because the loop below indexes both lists by the same number.
        ASSERT_EQ(log.Lines().size(), warnings.size()) << log.Text();
        for (size_t i = 0; i < warnings.size(); i++)
            EXPECT_THAT(log.Lines()[i], HasSubstr(warnings[i]));
    }
}

TEST(EngineConstants, FollowTheSettings) {
    const struct {
        std::string_view settings;
        // Absent parts are looked for anywhere in the text: "SM" rules out ESM, VSM and EVSM at
        // once, while "#define VSM " is spelled out since EVSM contains VSM. The values 2, 4 and 6
        // of cg_shadows select ESM, VSM and EVSM.
        std::vector<std::string_view> present, absent;
    } cases[] = {
        {"r_softShadows=2",
         {"#ifndef M_PI\n#define M_PI 3.14159274e+00\n#endif\n", "const int MAX_GLSL_BONES = 100;\n",
          "#define r_realtimeLightingRenderer 1\n", "#define r_normalMapping 1\n"},
         {"SM", "r_PCFSamples", "r_parallelShadowSplits", "r_show"}},
        {"cg_shadows=2 r_softShadows=6",
         {"#define ESM 1", "#define PCSS 1", "#define r_parallelShadowSplits_2\n"},
         {"VSM", "r_PCFSamples", "r_lightBleedReduction"}},
        {"cg_shadows=4 r_softShadows=2 r_lightBleedReduction=0.5",
         {"#define VSM 1", "const float VSM_EPSILON = 9.99999975e-05;", "#define r_PCFSamples 3.00000000e+00",
          "#define r_lightBleedReduction 5.00000000e-01"},
         {"ESM", "PCSS", "VSM_CLAMP"}},
        {"cg_shadows=6 r_evsmPostProcess=1",
         {"#define EVSM 1", "const vec2 r_EVSMExponents = vec2(4.20000000e+01, 4.20000000e+01);", "r_EVSMPostProcess"},
         {"#define VSM "}},
        {"r_showVertexColors=1 r_showLightMaps=1", {"#define r_showLightMaps 1"}, {"r_showVertexColors"}},
        {"r_showGlobalMaterials=3", {"#define r_showGlobalMaterials 3"}},
    };
    for (const auto& [settings, present, absent] : cases) {
        SCOPED_TRACE(settings);
        Configuration configuration(settings);
        // The constants depend on which features are left on, so these must be settled first.
        EnableAvailableFeatures();
        std::string text = GenerateHeaders().engineConstants;
        for (std::string_view part : present)
            EXPECT_THAT(text, HasSubstr(part));
        for (std::string_view part : absent)
            EXPECT_THAT(text, Not(HasSubstr(part)));
    }
}

TEST(Headers, RequireOnlyTheExtensionsThatAreNotCore) {
    // Uniform buffers joined the core in GLSL 1.40, so 120 has to require the extension and 150
    // must not. The core profile is off here, hence "compatibility".
    glConfig2 = {.glslVersion = 120,
                 .shaderDrawParametersAvailable = true,
                 .textureRGAvailable = true,
                 .uniformBufferAvailable = true};
    GLHeaders old = GenerateHeaders();
    EXPECT_EQ(old.versionDeclaration,
              "#version 120 \n#define HAVE_ARB_texture_rg 1\n"
              "#extension GL_ARB_uniform_buffer_object : require\n#define HAVE_ARB_uniform_buffer_object 1\n"
              "#extension GL_ARB_shader_draw_parameters : require\n#define HAVE_ARB_shader_draw_parameters 1\n");
    // The drawID inputs depend on the version as well as on the extension: 120 goes without them,
    // 150 declares them.
    EXPECT_THAT(old.vertex + old.fragment, Not(HasSubstr("drawID")));

    glConfig2.glslVersion = 150;
    GLHeaders recent = GenerateHeaders();
    EXPECT_THAT(recent.versionDeclaration, StartsWith("#version 150 compatibility\n"));
    EXPECT_THAT(recent.versionDeclaration, Not(HasSubstr("GL_ARB_uniform_buffer_object")));
    EXPECT_THAT(recent.fragment, HasSubstr("IN(flat) int in_drawID;"));
}

} // namespace
