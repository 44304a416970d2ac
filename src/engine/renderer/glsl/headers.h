#pragma once

#include <string>

enum class ShaderStage { VERTEX, FRAGMENT, COMPUTE };

/// The generated text in front of every source. It adapts the sources to the driver and hands them the settings.
struct GLHeaders {
    std::string versionDeclaration;
    std::string computeVersionDeclaration;
    std::string compat;
    std::string vertex;
    std::string fragment;
    std::string compute;
    std::string world;
    std::string engineConstants;

    /// The headers of a stage of a program, in their order.
    std::string For(ShaderStage stage) const;
};

/// The headers for the current driver, features and settings, and for no map.
GLHeaders GenerateHeaders();

std::string GenWorldHeader(int maxSurfaceCommands);
