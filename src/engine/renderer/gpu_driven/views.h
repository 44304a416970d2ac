#pragma once

#include "engine/renderer/scene/render_view.h"

/// The material system's part in building the views of a scene whose world it draws; taken at each renderer start.
gpuWorldViews_t R_MaterialSystemWorldViews();
