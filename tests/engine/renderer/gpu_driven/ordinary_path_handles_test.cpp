#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bindless_driver.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "support/core/log_capture.h"
#include "support/renderer/driver_hook.h"

namespace {

using Testing::RendererHost;

/// Counts the handles that the driver makes and holds resident, passing every call on to it.
struct HandleCount {
    static inline int made = 0;
    static inline std::vector<GLuint64> resident;

    HandleCount() {
        made = 0;
        resident.clear();
    }

    using Get = Testing::DriverHook<__glewGetTextureHandleARB>;
    using Make = Testing::DriverHook<__glewMakeTextureHandleResidentARB>;
    using Drop = Testing::DriverHook<__glewMakeTextureHandleNonResidentARB>;
    const Get get{[](GLuint texture) {
        made++;
        return Get::driver(texture);
    }};
    const Make make{[](GLuint64 handle) {
        if (std::ranges::find(resident, handle) == resident.end())
            resident.push_back(handle);
        Make::driver(handle);
    }};
    const Drop drop{[](GLuint64 handle) {
        std::erase(resident, handle);
        Drop::driver(handle);
    }};
};

// The driver ends the program at its 1024th resident handle, so the ordinary path's handles must not grow with what
// is drawn again: neither with a view, nor with a screenshot, nor with a change of sampling, which gives each
// texture with a handle a new texture and so a new handle in place of the old.
TEST(OrdinaryPathHandles, StayAsManyAsTheFirstViewMadeThroughViewsScreenshotsAndANewMode) {
    RendererHost host({.settings = {{"r_materialSystem", "0"},
                                    {"r_preferBindlessTextures", "1"},
                                    {"r_realtimeLightingRenderer", "0"}},
                       .environment = Testing::BindlessDriver()});
    host.files.MountBuilt("map-yard");
    host.Restart();
    ASSERT_TRUE(glConfig2.bindlessTexturesInUse);
    host.re.LoadWorldMap("maps/yard.bsp");
    const std::string mode = Cvar::GetValue("r_textureMode");

    const HandleCount count;
    constexpr int VIEWS = 20, NEW_MODE = 10;
    std::vector<int> made, resident;
    for (int view = 0; view < VIEWS; view++) {
        SCOPED_TRACE(view);
        if (view == NEW_MODE)
            Cvar::SetValueForce("r_textureMode", "GL_NEAREST");
        Testing::RunCommands("screenshot");
        host.DrawFrame([&] { host.re.RenderScene(Testing::WindowView({0, 0, 64}, AnglesToAxis({0, 0, 0}))); });
        made.push_back(HandleCount::made);
        resident.push_back(static_cast<int>(HandleCount::resident.size()));
        EXPECT_EQ(resident[view], resident[0]);
        // The new mode renews each texture that has a handle once.
        if (view > 0) {
            EXPECT_LE(made[view] - made[view - 1], view == NEW_MODE ? resident[0] : 0);
        }
    }
    Cvar::SetValueForce("r_textureMode", mode);
    EXPECT_GT(resident[0], 0);
    EXPECT_GT(made[NEW_MODE], made[NEW_MODE - 1]) << "the new mode is taken";
    EXPECT_EQ(host.Log().Count("Wrote screenshots/"), VIEWS);
}

} // namespace
