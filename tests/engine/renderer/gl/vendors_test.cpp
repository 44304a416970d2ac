/*
 * Feeds made-up identification strings and limits to the code that names GL vendors, picks driver
 * workarounds and parses driver numbers, so faulty drivers can be checked without their hardware.
 * Detection comes first: the workaround test stores the detected vendors and the strings in
 * glConfig2 and glConfig, since the functions it asks take just a bool.
 */
#include "engine/renderer/gl/vendors.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/driver_limits.h"
#include "engine/renderer/gl/setting_types.h"
#include "engine/renderer/gl/workarounds.h"
#include "support/core/log_capture.h"
#include "support/renderer/settings_guard.h"

namespace {

TEST(GLVendors, AreToldFromTheIdentificationStrings) {
    const struct {
        // The driver is the software and the hardware what it runs on, so the two can differ:
        // Microsoft with D3D12 is Mesa on an API translator. Matching minds the case, as "amd"
        // stays unknown.
        const char *vendor, *version, *renderer, *driver, *hardware;
    } cases[] = {
        {"NVIDIA Corporation", "4.6.0 NVIDIA 550", "llvmpipe", "Nvidia", "Nvidia"},
        {"ATI Technologies Inc.", "4.6", "", "AMD/ATI", "AMD/ATI"},
        {"Intel Corporation", "3.3 Mesa 20", "SWR (LLVM)", "Unknown", "Software rasterizer"},
        {"Intel Corporation", "", "SWR", "Mesa", "Intel"},
        {"Intel", "4.6 (Core Profile) Mesa 23", "zink (x)", "Mesa", "Intel"},
        {"Intel", "4.6.0 - Build 31", "", "Intel", "Intel"},
        {"Microsoft Corporation", "", "D3D12 (GPU)", "Mesa", "API Translator"},
        {"Microsoft Corporation", "1.1", "GDI Generic", "Unknown", "Unknown"},
        {"Someone", "", "Mesa DRI nv17", "Mesa", "Nvidia"},
        {"Mesa/X.org", "", "llvmpipe (LLVM 15)", "Mesa", "Software rasterizer"},
        {"Someone", "4.5 Mesa 25", "zink Vulkan (llvmpipe)", "Mesa", "API Translator"},
        {"Red Hat", "", "", "Mesa", "Unknown"},
        {"amd", "", "AMD Radeon", "Unknown", "Unknown"},
        {"", "", "", "Unknown", "Unknown"},
    };
    for (const auto& c : cases) {
        const glVendors_t vendors = DetectGLVendors(c.vendor, c.version, c.renderer);
        EXPECT_EQ(GetGLDriverVendorName(vendors.driver), c.driver) << c.vendor << ", " << c.renderer;
        EXPECT_EQ(GetGLHardwareVendorName(vendors.hardware), c.hardware) << c.vendor << ", " << c.renderer;
    }
    // A number outside the enumeration yields this name, so a caller may print whatever it holds.
    EXPECT_EQ(GetGLHardwareVendorName(glHardwareVendor_t{-1}), "OutOfRange");
    EXPECT_EQ(GetGLDriverVendorName(glDriverVendor_t{5}), "OutOfRange");
}

/// The drivers that a test makes up, and the settings, go when it ends.
class GLWorkarounds : public testing::Test {
    Testing::SettingsGuard settings_;
};

TEST_F(GLWorkarounds, SwitchFeaturesOffOnlyOnTheFaultyDrivers) {
    // The rows sit on the edges of the version ranges: 340 is caught but 3400 is not, 24.2.0 is
    // but 24.2.1 is not, and the incomplete "24." counts as no match.
    const struct {
        bool (*allow)(bool);
        const char *vendor, *version, *renderer;
        const char* culprit; ///< Null when the feature stays.
        const char* setting = "";
    } cases[] = {
        {GLimp_AllowTextureGather, "NVIDIA Corporation", "3.3 nvidia 340.108", "", "Nvidia 340",
         "nvidia.v340.disableTextureGather"},
        {GLimp_AllowTextureGather, "NVIDIA Corporation", "3.3 NVIDIA 3400.1", "", nullptr},
        {GLimp_AllowBindlessTexture, "AMD", "4.6 Mesa 24.1.10", "", "Mesa 24.1.1 ", "mesa.v241.disableBindlessTexture"},
        {GLimp_AllowBindlessTexture, "AMD", "4.6 Mesa 24.2.0", "", "Mesa 24.2.0", "mesa.v241.disableBindlessTexture"},
        {GLimp_AllowBindlessTexture, "AMD", "4.6 Mesa 24.2.1", "", nullptr},
        {GLimp_AllowBindlessTexture, "AMD", "4.6 Mesa 24.", "", nullptr},
        {GLimp_AllowHalfFloatVertex, "Broadcom", "", "VC4 V3D", "Broadcom VC4", "mesa.broadcom.vc4.useFloatVertex"},
        {GLimp_AllowHalfFloatVertex, "Broadcom", "", "V3D 4.2", nullptr},
        {GLimp_AllowHalfFloatVertex, "AMD", "", "ATI RV370", "ATI RV370", "mesa.ati.rv300.useFloatVertex"},
        {GLimp_AllowHalfFloatVertex, "AMD", "", "ATI RV515", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Str::Format("%s, %s, %s", c.vendor, c.version, c.renderer));
        const glVendors_t vendors = DetectGLVendors(c.vendor, c.version, c.renderer);
        glConfig2.driverVendor = vendors.driver;
        glConfig2.hardwareVendor = vendors.hardware;
        G_strncpyz(glConfig.glVersion, c.version);
        G_strncpyz(glConfig.glRenderer, c.renderer);

        Testing::LogCapture log;
        EXPECT_EQ(c.allow(true), !c.culprit);
        EXPECT_EQ(log.Count(c.culprit ? c.culprit : ""), c.culprit ? 1 : 0);
        // A workaround can take a feature away but cannot grant one that the driver lacks.
        EXPECT_FALSE(c.allow(false));
        if (!c.culprit)
            continue;

        // The setting overrides the detection: off lets the faulty driver keep the feature, on
        // refuses it. The latch runs after SetValue, so that the new value is the one in force.
        for (bool on : {false, true}) {
            Cvar::SetValue(std::string("workaround.glDriver.") + c.setting, on ? "on" : "off");
            R_LatchSettings(LatchPoint::GL_START);
            EXPECT_NE(c.allow(true), on);
        }
    }
}

TEST(GLLimits, OddAnswersGiveUsableNumbers) {
    // From 1024 to 4096 uniforms the count grows by 192 bones, one for 16 uniforms; at that rate
    // 16384 would give 1001, so 256 is a ceiling. Too few uniforms, even INT_MIN, give 0.
    for (auto [uniforms, bones] : {std::pair{4096, 233}, {1024, 41}, {375, 0}, {200, 0}, {INT_MIN, 0}, {16384, 256}})
        EXPECT_EQ(GLimp_SkinningBones(uniforms), bones) << uniforms;

    EXPECT_EQ(GLimp_ParseGlslVersion("4.60 NVIDIA"), 460);
    // Each text breaks the form "major.minor" at its start: nothing, no minor part, leading words,
    // or a major number too large for an int.
    for (const char* text : {"", "4", "OpenGL ES GLSL 3.0", "99999999999.1"})
        EXPECT_FALSE(GLimp_ParseGlslVersion(text)) << text;
}

} // namespace
