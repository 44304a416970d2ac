#pragma once

#include <cstdint>

#include "engine/renderer/image/image.h"

/// Binds an image for sampling on the current unit. Null warns and binds the default image.
void GL_Bind(const image_t* image);

/// Binds an image on the current unit to change or read its texture, which r_nobind does not interfere with.
void GL_BindStorage(const image_t& image);

/// Unbinds the image's target on the current unit.
void GL_Unbind(const image_t* image);

/// GL_Bind on a given unit. Returns what a sampler uniform is to be set to: 0 when textures are bound to units.
uint64_t GL_BindToTMU(int unit, const image_t* image);
