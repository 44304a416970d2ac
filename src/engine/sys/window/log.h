#pragma once

#include "engine/core/log.h"

/// The logger of the window, the context and the driver set-up.
extern const Log::Logger glconfigLog;
