#pragma once

#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/imports.h"

/// The renderer's entry points. Each is the RE_ function of its name, and is documented there.
struct refexport_t {
    void (*Shutdown)(bool destroyWindow);
    bool (*BeginRegistration)(glconfig_t& config, glconfig2_t& config2);
    void (*EndRegistration)();
};

/// Gives the renderer what it needs of the engine, and returns what it offers. Call it before anything else.
refexport_t GetRefAPI(const refimport_t& imports);
