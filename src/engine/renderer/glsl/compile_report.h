#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/renderer/gl/config.h"

/// One error of a driver's info log.
struct InfoLogEntry {
    static constexpr int NO_COLUMN = -1;

    int line = 0;
    int character = NO_COLUMN;
    std::string token; ///< The name that the error is about, if the driver tells.
    std::string error; ///< The whole line of the log.
};

/// The lines of the log that name a source line, in their order. Nothing if the vendor's format is unknown.
std::optional<std::vector<InfoLogEntry>> ParseInfoLog(std::string_view log, glDriverVendor_t vendor);

/// The source, numbered as the driver numbers it, with a marker and the error under each faulty line.
std::string ListSource(std::string_view source, std::span<const InfoLogEntry> entries, int glslVersion);

/// What must be added to n to get the number of the line after "#line n". The rule changed with GLSL 3.30.
constexpr int LineDirectiveBias(int glslVersion) {
    return glslVersion < 330 ? 1 : 0;
}
