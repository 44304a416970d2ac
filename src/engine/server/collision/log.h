#pragma once

#include "engine/core/log.h"

/// "common.cm"
extern Log::Logger cmLog;
