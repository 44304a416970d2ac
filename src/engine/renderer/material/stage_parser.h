#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/renderer/material/material.h"
#include "engine/renderer/material/names.h"
#include "engine/renderer/material/script_reader.h"

/// Reads a stage, from after its opening brace through its closing one. A stage that cannot be used fails the reader.
void ParseStage(ScriptReader& in, shader_t& shader, shaderStage_t& stage);

/// What the keywords of one stage work on.
struct StageParser {
    ScriptReader& in;
    shader_t& shader;
    shaderStage_t& stage;

    std::string_view keyword{}; ///< The current one, as it is written.
    uint32_t stateBits = STATE_DEFAULT;
    bool depthMaskExplicit = false;
    std::string delayedMap{}; ///< Loaded after the closing brace, when all image options are known.

    /// Replaces one field of the state word.
    void SetState(uint32_t field, uint32_t bits) { stateBits = (stateBits & ~field) | bits; }
};

using StageKeyword = Named<void (*)(StageParser&)>;

// The keywords, by subject.
extern const std::span<const StageKeyword> stageImageKeywords;
extern const std::span<const StageKeyword> stageStateKeywords;
extern const std::span<const StageKeyword> stageColorKeywords;
extern const std::span<const StageKeyword> stageCoordinateKeywords;
