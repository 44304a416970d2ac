/*
 * Checks that the compute shader processSurfaces_cp.glsl compiles with subgroups and atomic
 * counter operations switched on, by handing its source to glslangValidator. The GL config is
 * altered only while the headers are generated and is put back right after. Source and limits go
 * into a temporary folder, and the compiler's exit code is the verdict.
 */
#include <gtest/gtest.h>

#include "bindless_driver.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/glsl/headers.h"
#include "engine/renderer/glsl/sources.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

// The driver has no subgroups, so an outside compiler judges the branch that counts a subgroup's draws at once.
TEST(SubgroupCounting, CompilesWhereTheDriverHasSubgroups) {
    Testing::RendererHost host({.settings = {{"r_materialSystem", "1"}}, .environment = Testing::BindlessDriver()});
    ASSERT_TRUE(glConfig2.materialSystemInUse);
    const glconfig2_t former = glConfig2;
    glConfig2.subgroupBasic = glConfig2.subgroupArithmetic = glConfig2.subgroupBallot = true;
    glConfig2.atomicCounterOpsAvailable = true;
    const std::string headers = GenerateHeaders().For(ShaderStage::COMPUTE) + GenWorldHeader(4);
    glConfig2 = former;
    // The compile below tests the subgroup branch only if the headers really carry these names.
    for (const char* flag : {"HAVE_KHR_shader_subgroup_basic", "HAVE_KHR_shader_subgroup_arithmetic",
                             "HAVE_KHR_shader_subgroup_ballot", "HAVE_ARB_shader_atomic_counter_ops"})
        ASSERT_NE(headers.find(flag), std::string::npos) << headers;

    const Testing::TempDir folder;
    const std::string path =
        folder.Write("processSurfaces.comp", headers + ProcessInserts(GetShaderText("processSurfaces_cp.glsl"), 0));
    // Its own limits are the least that GL allows, below those of the drivers that run this.
    Testing::ChildProcess defaults({.command = {"glslangValidator", "-c"}});
    ASSERT_EQ(defaults.Wait(), 0);
    std::string limits = defaults.Output();
    for (auto [name, value] : {std::pair{"MaxAtomicCounterBindings 1", "8"},
                               {"MaxComputeAtomicCounterBuffers 1", "8"},
                               {"MaxCombinedAtomicCounterBuffers 1", "8"},
                               {"MaxComputeAtomicCounters 8", "4096"},
                               {"MaxCombinedAtomicCounters 8", "4096"}}) {
        // The search includes the old value, so a compiler with other defaults fails here rather
        // than keep a limit unraised.
        const size_t at = limits.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        const std::string line = name;
        // Keeps the text up to and including the last space and swaps the number:
        // "MaxComputeAtomicCounters 8" becomes "MaxComputeAtomicCounters 4096".
        limits.replace(at, line.size(), line.substr(0, line.rfind(' ') + 1) + value);
    }
    Testing::ChildProcess compiler({.command = {"glslangValidator", folder.Write("limits.conf", limits), path}});
    EXPECT_EQ(compiler.Wait(), 0) << compiler.Output();
}

} // namespace
