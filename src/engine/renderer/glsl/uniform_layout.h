#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/renderer/glsl/uniforms.h"

struct ProgramUniform;

/// Where one program keeps the value of a uniform.
struct UniformSlot {
    const UniformInfo* info;
    int unit;        ///< The texture unit of a sampler.
    bool inRecord;   ///< The value goes to the material record, not to the GL.
    uint32_t offset; ///< Words into the material record, or else into a permutation's firewall.
};

/// The uniforms of one program. Sizes are in 32-bit words.
struct UniformLayout {
    std::vector<UniformSlot> slots; ///< The members of the material record come first, in its order.
    uint32_t std430Size = 0;        ///< Of the material record's members.
    uint32_t padding = 0;           ///< Rounds the record up to its alignment.
    uint32_t firewallSize = 0;
};

/// In a material twin, packs the uniforms that are not global into a std430 record without gaps.
UniformLayout LayOutUniforms(std::span<const ProgramUniform> uniforms, bool useMaterialSystem);

/// Rewrites a stage's source so that it reads the members of the material record from the materials buffer.
std::string ShaderPostProcess(const UniformLayout& layout, std::string_view text);
