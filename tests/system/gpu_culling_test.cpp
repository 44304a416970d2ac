#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/renderer/bindless_driver.h"
#include "system/harness/engine.h"

using namespace Testing;

namespace {

/// The engine on the driver with bindless textures, drawing the world through the material system. That driver cannot
/// run the tiled light renderer, so lights take the other one.
EngineOptions OnTheBindlessDriver(const std::map<std::string, std::string>& settings) {
    EngineOptions options{.settings = {{"r_materialSystem", "1"}, {"r_realtimeLightingRenderer", "0"}},
                          .arguments = {"+map", "yard"},
                          .environment = {{"LD_LIBRARY_PATH", BindlessDriverLibraries()}}};
    for (const auto& [name, value] : BindlessDriver())
        options.environment[name] = value;
    for (const auto& [name, value] : settings)
        options.settings[name] = value;
    return options;
}

/// The bytes of a screenshot in the uncompressed TGA that the engine writes, once it has been written.
std::string Screenshot(Engine& engine, const std::string& name) {
    engine.Send("screenshotTGA " + name);
    engine.WaitFor("Wrote screenshots/graventhorpe-" + name + ".tga");
    return engine.Home().Read("screenshots/graventhorpe-" + name + ".tga");
}

/// The share of pixels of two pictures of one size that differ by more than a little in some channel.
double ShareThatDiffers(const std::string& one, const std::string& other) {
    constexpr size_t HEADER = 18;
    EXPECT_EQ(one.size(), other.size());
    size_t differ = 0, pixels = 0;
    for (size_t at = HEADER; at + 3 <= std::min(one.size(), other.size()); at += 3, pixels++) {
        for (size_t channel = at; channel < at + 3; channel++) {
            if (std::abs(static_cast<unsigned char>(one[channel]) - static_cast<unsigned char>(other[channel])) > 24) {
                differ++;
                break;
            }
        }
    }
    return pixels ? static_cast<double>(differ) / static_cast<double>(pixels) : 1.0;
}

/// The share of pixels that are black.
double ShareThatIsBlack(const std::string& picture) {
    constexpr size_t HEADER = 18;
    size_t black = 0, pixels = 0;
    for (size_t at = HEADER; at + 3 <= picture.size(); at += 3, pixels++)
        black += picture.compare(at, 3, std::string(3, '\0')) == 0;
    return pixels ? static_cast<double>(black) / static_cast<double>(pixels) : 1.0;
}

/// Views of the court, the arcade, the room behind the door and the walls from near by.
constexpr const char* TOUR[] = {
    "0 0 64 0 0 0",        "0 0 64 0 90 0",      "0 0 64 0 180 0",       "0 0 64 0 270 0", "-300 -300 100 10 45 0",
    "600 300 100 0 180 0", "900 500 80 0 225 0", "300 -200 400 60 90 0", "0 0 64 -60 0 0", "800 100 60 0 0 0",
};

} // namespace

// The setting is read by every culling, so it may change while a map runs, and what is drawn must not change with it:
// the culling samples the depth pyramid whether or not it tests against it, and must find it built from a scene.
TEST(GpuCulling, OcclusionCullingMayBeTurnedOnAndOffInARunningMap) {
    for (auto [first, smp] : {std::pair{"0", "0"}, {"0", "1"}, {"1", "0"}}) {
        SCOPED_TRACE(std::string("r_gpuOcclusionCulling at the start ") + first + ", r_smp " + smp);
        Engine engine(OnTheBindlessDriver({{"r_gpuOcclusionCulling", first}, {"r_smp", smp}}));
        engine.WaitFor("Entered yard");
        engine.Run("view.clear; view.camera 0 0 64 0 30 0");
        engine.WaitFrames(3);
        const std::string before = Screenshot(engine, "before");
        EXPECT_LT(ShareThatIsBlack(before), 0.01);

        for (const char* setting : {first[0] == '0' ? "1" : "0", first}) {
            engine.Run(std::string("set r_gpuOcclusionCulling ") + setting);
            for (const char* view : TOUR) {
                engine.Run(std::string("view.camera ") + view);
                engine.WaitFrames(1);
            }
            engine.Run("view.camera 0 0 64 0 30 0");
            engine.WaitFrames(3);
            EXPECT_LT(ShareThatDiffers(before, Screenshot(engine, std::string("at") + setting)), 0.02)
                << "r_gpuOcclusionCulling " << setting;
        }
        EXPECT_EQ(engine.Quit(), 0);
    }
}
