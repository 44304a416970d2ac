/*
 * Starts a renderer on the test driver and checks that it offers bindless textures, the material
 * system, buffer storage and sync objects; failures of the first two print the missing extensions.
 */
#include <gtest/gtest.h>

#include "bindless_driver.h"
#include "engine/renderer/gl/config.h"

namespace {

using Testing::RendererHost;

TEST(BindlessDriver, OffersEverythingTheGpuDrivenPathNeeds) {
    RendererHost host({.environment = Testing::BindlessDriver()});
    EXPECT_TRUE(glConfig2.bindlessTexturesAvailable) << glConfig2.glMissingExtensionsString;
    EXPECT_TRUE(glConfig2.materialSystemAvailable) << glConfig2.glMissingExtensionsString;
    EXPECT_TRUE(glConfig2.bufferStorageAvailable && glConfig2.syncAvailable);
}

} // namespace
