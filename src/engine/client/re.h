#pragma once

#include "engine/renderer/exports.h"

/// The client's only way to the renderer. All null until the first start, and after the window has been destroyed.
extern refexport_t re;
