#pragma once

#include <optional>
#include <string_view>

#include "common/bytes.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/imports.h"

/// The renderer's entry points. Each is the RE_ or R_ function of its name, and is documented there.
struct refexport_t {
    void (*Shutdown)(bool destroyWindow);
    bool (*BeginRegistration)(glconfig_t& config, glconfig2_t& config2);
    void (*EndRegistration)();

    int (*RegisterShader)(std::string_view name, int flags);
    int (*RegisterSkin)(std::string_view name);
    std::string_view (*GetShaderNameFromHandle)(int handle);
    void (*RemapShader)(std::string_view oldName, std::string_view newName, std::string_view timeOffset);
    void (*SetAltShaderTokens)(std::string_view tokens);
    bool (*LoadDynamicShader)(std::optional<std::string_view> name, std::optional<std::string_view> text);
    int (*GenerateTexture)(ByteSpan pixels, int width, int height);
    void (*GetTextureSize)(int handle, int& width, int& height);
};

/// Gives the renderer what it needs of the engine, and returns what it offers. Call it before anything else.
refexport_t GetRefAPI(const refimport_t& imports);
