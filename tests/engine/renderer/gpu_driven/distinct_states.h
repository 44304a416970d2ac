#pragma once

#include <vector>

namespace Testing {

/// The GL state of one stage, as material keywords.
struct StageState {
    const char* cull;
    const char* blend;
    const char* depth;
};

/// 72 stage states that no two materials may share: more materials than the culling's counters hold.
inline std::vector<StageState> DistinctStageStates() {
    const char* const blends[] = {"",
                                  "blendFunc add",
                                  "blendFunc filter",
                                  "blendFunc blend",
                                  "blendFunc GL_ONE GL_ONE_MINUS_SRC_ALPHA",
                                  "blendFunc GL_DST_COLOR GL_ONE",
                                  "blendFunc GL_ZERO GL_SRC_COLOR",
                                  "blendFunc GL_ONE GL_SRC_ALPHA",
                                  "blendFunc GL_SRC_ALPHA GL_ONE",
                                  "blendFunc GL_DST_ALPHA GL_ONE",
                                  "blendFunc GL_ONE_MINUS_DST_COLOR GL_ZERO",
                                  "blendFunc GL_ZERO GL_ONE_MINUS_SRC_COLOR"};
    std::vector<StageState> states;
    for (const char* blend : blends) {
        for (const char* depth : {"", "depthFunc equal"}) {
            for (const char* cull : {"", "cull none", "cull back"})
                states.push_back({cull, blend, depth});
        }
    }
    return states;
}

} // namespace Testing
