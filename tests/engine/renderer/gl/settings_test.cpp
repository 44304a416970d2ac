/*
 * Checks how console variables become the renderer's settings: their defaults, the correction of
 * bad values, latching, and the choices derived from several of them. R_RegisterSettings stands
 * for a start of the renderer, so the tests change variables, call it again and look at the typed
 * settings, trSettings, glConfig2 and the log.
 */
#include "engine/renderer/gl/settings.h"

#include <gtest/gtest.h>

#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/function_tables.h"
#include "support/core/log_capture.h"
#include "support/renderer/settings_guard.h"

namespace {

using Testing::LogCapture;
using Testing::RunCommands;

/// The settings as the tests before found them, and as they leave them.
class RendererSettings : public testing::Test {
    Testing::SettingsGuard settings_;
};

TEST_F(RendererSettings, DefaultsAreValidAndReadableBeforeTheFirstStart) {
    EXPECT_EQ(r_mode.Get(), -2);
    EXPECT_EQ(r_forceAmbient.Get(), 0.125f);

    LogCapture log;
    R_RegisterSettings();
    // An empty log shows that no default needs correcting.
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(trSettings.shadowMapResolutions, (shadowMapSizes_t{1024, 512, 256, 128, 64}));
    EXPECT_EQ(Cvar::GetValue("cg_shadows"), "1");
    EXPECT_EQ(Cvar::GetFlags("r_picMip"), Cvar::ARCHIVE | Cvar::LEGACY_LATCH);
    EXPECT_EQ(Cvar::GetFlags("r_showLightMaps"), Cvar::CHEAT | Cvar::LEGACY_LATCH);
    EXPECT_NE(RunCommands("r_ext_texture_rg").find("Use GL_EXT_texture_rg if available"), std::string::npos);
}

TEST_F(RendererSettings, OutOfRangeValuesAreCorrectedAtOnceDespiteTheLatch) {
    // Corrections to a limit are written with six decimals, those to a whole number without. For
    // r_lightScissors, 7.5 is first cut to 7, as the warning shows, and then brought down to 2.
    const struct {
        const char *name, *given, *corrected, *warning;
    } cases[] = {
        {"r_maxpolys", "100", "600.000000", "cvar 'r_maxpolys' out of range (100 < 600)"},
        {"r_shadowMapSizeHigh", "300.5", "300", "cvar 'r_shadowMapSizeHigh' must be integral (300.500000)"},
        {"r_shadowMapSizeSunLow", "256", "512.000000", "out of range (256 < 512)"},
        {"r_forceAmbient", "0.5", "0.300000", "out of range (0.5 > 0.3)"},
        {"r_rimExponent", "nan", "0.500000", "out of range"},
        {"r_lightScissors", "7.5", "2.000000", "out of range (7 > 2)"},
    };
    // The first call gives the variables their flags, which are read below before the bad value is
    // set.
    R_RegisterSettings();
    for (const auto& c : cases) {
        const int flags = *Cvar::GetFlags(c.name);
        Cvar::SetValue(c.name, c.given);
        LogCapture log;
        R_RegisterSettings();
        EXPECT_EQ(Cvar_FindVar(c.name)->text, c.corrected);
        EXPECT_TRUE(log.Contains(c.warning)) << log.Text();
        // The correction has to get past the latch, yet leave the variable latched for later
        // changes.
        EXPECT_EQ(*Cvar::GetFlags(c.name) & Cvar::LEGACY_LATCH, flags & Cvar::LEGACY_LATCH) << c.name;
    }
    EXPECT_EQ(r_maxPolys.Get(), 600);
    EXPECT_EQ(trSettings.shadowMapResolutions[2], 300);
}

TEST_F(RendererSettings, LatchedChangesWaitForTheNextStart) {
    R_RegisterSettings();
    // Clears the mark left by registration, so that the one found below comes from the command.
    r_textureMode.TakeModified();
    // r_picMip and cg_shadows are latched and keep their old values until R_RegisterSettings runs
    // again, while r_lazyShaders changes at once.
    RunCommands("r_picMip 2; cg_shadows 3; r_lazyShaders 0; r_textureMode GL_NEAREST; r_swapInterval 6");
    EXPECT_EQ(r_picMip.Get(), 0);
    EXPECT_EQ(r_shadows.Get(), 1);
    EXPECT_EQ(r_lazyShaders.Get(), 0);
    EXPECT_EQ(r_swapInterval.Get(), 0);
    EXPECT_TRUE(r_textureMode.TakeModified());
    // Taking the mark also clears it, so a change is seen once.
    EXPECT_FALSE(r_textureMode.TakeModified());

    R_RegisterSettings();
    EXPECT_EQ(r_picMip.Get(), 2);
    EXPECT_EQ(r_shadows.Get(), 3);
}

TEST_F(RendererSettings, LightModeObeysDebugViewsAndCheatProtection) {
    // The cases build on one another, as nothing is reset between them. Vertex colours override
    // r_lightMode 0, and light maps win over the vertex colours still switched on. Without cheats
    // both views lose their effect, and r_lightMode 2 is replaced by 3, while 1 is allowed.
    const struct {
        const char* commands;
        bool cheats;
        lightMode_t mode;
        int setting;
    } cases[] = {
        {"r_lightMode 0", true, lightMode_t::FULLBRIGHT, 0}, {"r_showVertexColors on", true, lightMode_t::VERTEX, 0},
        {"r_showLightMaps 1", true, lightMode_t::MAP, 0},    {"r_lightMode 2", false, lightMode_t::MAP, 3},
        {"r_lightMode 1", false, lightMode_t::VERTEX, 1},
    };
    R_RegisterSettings();
    for (const auto& c : cases) {
        Cvar_Set("sv_cheats", c.cheats ? "1" : "0");
        RunCommands(c.commands);
        R_RegisterSettings();
        EXPECT_EQ(trSettings.lightMode, c.mode) << c.commands;
        EXPECT_EQ(r_lightMode.Get(), c.setting) << c.commands;
    }
}

TEST_F(RendererSettings, StaticReflectionsNameEveryConflict) {
    // Each row removes one conflict from the state left by the row before: first normal mapping is
    // off and physical mapping on, then only the former remains, then neither. Reflections are
    // enabled only when no warning is left.
    for (auto [commands, warnings] : {std::pair{"r_reflectionMapping on; set r_normalMapping 0", 2},
                                      {"r_physicalMapping 0", 1},
                                      {"r_normalMapping 1", 0}}) {
        RunCommands(commands);
        LogCapture log;
        R_RegisterSettings();
        EXPECT_EQ(log.Count("Unable to use static reflections"), warnings);
        EXPECT_EQ(glConfig2.reflectionMapping, warnings == 0);
    }
}

TEST(FunctionTables, HaveTheirShapesAndTheSameNoiseAtEveryStart) {
    R_InitFunctionTables();
    EXPECT_NEAR(trTables.sinTable[1023], 0, 1e-6);
    // The square wave drops from 1 to -1 halfway through the table, hence the difference of 2.
    EXPECT_EQ(trTables.squareTable[511] - trTables.squareTable[512], 2);
    // One period spans 1024 entries: up to 1 at a quarter, through 0 at the half, down to -1 at
    // three quarters.
    for (auto [index, value] : {std::pair{128, 0.5f}, {256, 1.0f}, {512, 0.0f}, {768, -1.0f}, {896, -0.5f}})
        EXPECT_EQ(trTables.triangleTable[index], value) << index;
    EXPECT_EQ(trTables.fogTable[255], 1);

    // A copy, because the second call fills the same tables again. Noise drawn from a fresh seed
    // would differ from it.
    const trTables_t first = trTables;
    R_InitFunctionTables();
    EXPECT_EQ(trTables.noiseTable, first.noiseTable);
    EXPECT_EQ(trTables.noisePerm, first.noisePerm);
}

} // namespace
