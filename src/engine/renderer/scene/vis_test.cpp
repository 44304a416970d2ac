/*
 * Hands out visibility tests by handle and queues them with a scene. A slot in tr.visTests
 * outlives the frame and keeps the last square and result, while each queued entry in the frame
 * data carries a copy.
 */
#include "engine/renderer/scene/vis_test.h"

#include "engine/core/log.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/tr.h"

namespace {

// Handle 1 is slot 0. Handle 0, which a failed registration returns, gives null like any other
// outside 1 to MAX_VISTESTS.
visTest_t* SlotOf(int handle) {
    return handle >= 1 && handle <= MAX_VISTESTS ? &tr.visTests[handle - 1] : nullptr;
}

} // namespace

int RE_RegisterVisTest() {
    for (int handle = 1; handle <= MAX_VISTESTS; handle++) {
        if (visTest_t& test = *SlotOf(handle); !test.registered) {
            test = {.square = {}, .registered = true, .lastResult = 0};
            tr.numVisTests++;
            return handle;
        }
    }
    Log::Warn("RE_RegisterVisTest - MAX_VISTESTS hit");
    return 0;
}

void RE_AddVisTestToScene(int hTest, Vec3 position, float depthAdjust, float area) {
    // A stopped renderer has no frame data.
    if (!tr.registered)
        return;
    // The count runs on through the frame's scenes, which share this limit.
    if (r_numVisTests >= MAX_VISTESTS) {
        Log::Warn("RE_AddVisTestToScene - MAX_VISTESTS hit");
        return;
    }
    visTest_t* test = SlotOf(hTest);
    if (!test)
        return;

    const visTestSquare_t square{position, depthAdjust, area};
    backEndData_t& frame = R_FrameData();
    // The comparison needs the slot's previous square, so the slot is updated only afterwards.
    frame.visTests[r_numVisTests++] = {hTest, square, square != test->square, test->lastResult};
    frame.numVisTests = r_numVisTests;
    test->square = square;
}

float RE_CheckVisibility(int hTest) {
    const visTest_t* test = SlotOf(hTest);
    return test ? test->lastResult : 0;
}

void RE_UnregisterVisTest(int hTest) {
    // Unregistering twice lowers the count once.
    if (visTest_t* test = SlotOf(hTest); test && test->registered) {
        test->registered = false;
        tr.numVisTests--;
    }
}
