#pragma once

#include <cstdint>
#include <string_view>

#include "engine/renderer/gl/object.h"
#include "engine/renderer/glsl/compile_macros.h"

struct ProgramSpec;

/// Keeps linked permutations without a deform in the home path, so that later starts need not compile them.
class BinaryCache {
public:
    /// Begins anew with the current driver.
    void Reset();

    /// Empty unless the cache has this very permutation and the driver accepts it.
    GL::Program Load(const ProgramSpec& spec, uint32_t sourceChecksum, MacroBits macros);

    void Save(const ProgramSpec& spec, uint32_t sourceChecksum, MacroBits macros, const GL::Program& program) const;

private:
    uint32_t driverChecksum_ = 0;
    bool invalidated_ = false; ///< Nothing more is loaded, but saving goes on and replaces the foreign files.
};
