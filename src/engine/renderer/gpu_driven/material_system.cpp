#include "engine/renderer/gpu_driven/material_system.h"

MaterialSystem materialSystem;
