/*
 * Checks the life of the material system's GL buffers against a running renderer. The first test
 * counts which of the global buffers have names under each setting and sees that stopping the
 * renderer takes the names away. The second takes one buffer through its whole life, from naming
 * and binding through storage, mapping and the turn of its areas to deletion.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "bindless_driver.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gpu_driven/buffers.h"

namespace {

using Testing::RendererHost;

// The buffers are globals that outlive the host, so their IDs can still be read after it has
// stopped.
std::vector<GLBuffer*> AllBuffers() {
    return {&materialsSSBO,     &surfaceDescriptorsSSBO,      &surfaceCommandsSSBO, &culledCommandsBuffer,
            &surfaceBatchesUBO, &atomicCommandCountersBuffer, &portalSurfacesSSBO,  &debugSSBO};
}

TEST(MaterialBuffers, AreNamedOnlyWhileTheMaterialSystemIsInUse) {
    struct Case {
        const char* materialSystem;
        const char* debug;
        size_t named;
    };
    // The debug buffer is the eighth and needs both settings: debugging alone, without the
    // material system, names nothing.
    for (auto [materialSystem, debug, named] : {Case{"1", "0", 7}, Case{"1", "1", 8}, Case{"0", "1", 0}}) {
        RendererHost host({.settings = {{"r_materialSystem", materialSystem}, {"r_materialDebug", debug}},
                           .environment = Testing::BindlessDriver()});
        size_t count = 0;
        for (const GLBuffer* buffer : AllBuffers())
            count += buffer->Id() != 0;
        EXPECT_EQ(count, named) << materialSystem << ' ' << debug;
        EXPECT_EQ(debugSSBO.Id() != 0, std::string(debug) == "1" && named != 0);

        host.Stop(false);
        for (const GLBuffer* buffer : AllBuffers())
            EXPECT_EQ(buffer->Id(), 0u) << buffer->Name();
    }
}

TEST(MaterialBuffers, HandOutTheirAreasInTurn) {
    RendererHost host({.environment = Testing::BindlessDriver()});
    GLBuffer buffer("test", 5, GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT, 0);
    buffer.CreateName();
    buffer.Bind(GL_SHADER_STORAGE_BUFFER);
    const std::array<uint32_t, 6> words = {1, 2, 3, 4, 5, 6};
    // Two areas of three words each: area 0 starts with 1 and area 1 with 4.
    buffer.AllocateStorage(GL_SHADER_STORAGE_BUFFER, 3, 2, words.data());
    const uint32_t* mapping = buffer.MapAll(GL_SHADER_STORAGE_BUFFER);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(buffer.Map(GL_SHADER_STORAGE_BUFFER, 6), mapping) << "a mapping is made once";

    // Four turns go round the two areas twice, so the wrap back to area 0 is checked as well as
    // the step to area 1.
    for (int turn = 0; turn < 4; turn++) {
        const uint32_t* area = buffer.WaitCurrentArea();
        EXPECT_EQ(area, mapping + 3 * (turn % 2)) << turn;
        EXPECT_EQ(area[0], words[3 * (turn % 2)]) << turn;
        buffer.AdvanceArea();
        EXPECT_EQ(buffer.Area(), uint64_t((turn + 1) % 2)) << turn;
    }
    buffer.Unmap();
    EXPECT_FALSE(buffer.Mapped());
    buffer.DeleteName();
    EXPECT_EQ(buffer.Id(), 0u);
}

} // namespace
