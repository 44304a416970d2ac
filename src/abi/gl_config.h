#pragma once

#include <cstddef>
#include <cstdint>

enum class glDriverClass_t : int32_t {
    INTEGRATED,
    STANDALONE,
    OPENGL3, ///< The context is OpenGL 3.2 or newer.
    MESA,
};

enum class glHardwareClass_t : int32_t {
    GENERIC,
    R300, ///< The renderer uses cheaper approximations.
};

enum class textureCompression_t : int32_t { NONE, S3TC };

/// The window and the GL context, as sent byte for byte to cgame.
struct glconfig_t {
    static constexpr size_t STRING_SIZE = 1024;

    char glRenderer[STRING_SIZE];
    char glVendor[STRING_SIZE];
    char glVersion[STRING_SIZE];
    int32_t maxTextureSize;
    int32_t colorBits; ///< 24 or 16.
    glDriverClass_t driverClass;
    glHardwareClass_t hardwareClass;
    textureCompression_t textureCompressionKind;
    int32_t displayIndex;
    float displayAspect; ///< Of the desktop mode, as are the display's width and height.
    int32_t displayWidth;
    int32_t displayHeight;
    int32_t windowWidth; ///< 0 while no window exists.
    int32_t windowHeight;
    bool smpRunning; ///< A render thread runs.
    uint8_t padding[3];
};

static_assert(sizeof(glconfig_t) == 3120);
static_assert(offsetof(glconfig_t, maxTextureSize) == 3072);
static_assert(offsetof(glconfig_t, displayIndex) == 3092);
static_assert(offsetof(glconfig_t, windowWidth) == 3108);
static_assert(offsetof(glconfig_t, smpRunning) == 3116);
