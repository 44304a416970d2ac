#pragma once

#include <cstdint>

#include "engine/renderer/image/image.h"

/// Binds an image for sampling on the current unit. Null warns and binds the default image.
void GL_Bind(const image_t* image);

/// Binds an image on the current unit to change or read its texture, which r_nobind does not interfere with.
void GL_BindStorage(const image_t& image);

/// Unbinds the image's target on the current unit.
void GL_Unbind(const image_t* image);

/// GL_Bind on a given unit. Returns what a sampler uniform is to be set to: 0 when textures are bound to units, else
/// the image's bindless handle, made resident, whatever the unit. Drops when no handle can be made or made resident,
/// and on a unit out of range when textures are bound to units.
uint64_t GL_BindToTMU(int unit, const image_t* image);

/// Makes the image's bindless handle resident where the driver has room for it, without making room, and counts it as
/// given out now, so that binding can make room from it later. Whether it is resident. Drops when no handle can be
/// made.
bool GL_MakeResidentIfRoom(const image_t& image);

/// Gives the image its bindless handle when it has none, which freezes its texture. Drops when none can be made.
void GL_MakeHandle(const image_t& image);

/// Makes the image's bindless handle non-resident and forgets it: before its texture is deleted or replaced.
void GL_ReleaseHandle(const image_t& image);

/// A texture whose handle was made can change neither its storage nor its sampling: this gives the image a new
/// texture without a handle, bound on the current unit, with the former one's texels and sampling when asked for
/// (otherwise without storage). Nothing for an image without a handle.
void GL_RenewTexture(image_t& image, bool keepTexels);

/// Told of each texture that GL_RenewTexture has renewed with its texels, whose new handle can then be made. Null
/// for no one; set by the GPU-driven system, whose blocks hold handles.
inline void (*R_TextureRenewed)(const image_t& image) = nullptr;

/// How many handles binding has given out so far: a mark for GL_GiveUpHandlesBefore.
uint64_t GL_HandlesGivenOut();

/// Makes non-resident the handles that binding last gave out before the mark, to make room for others. They are made
/// resident again when next bound.
void GL_GiveUpHandlesBefore(uint64_t mark);

/// Forgets every resident handle, whose textures are about to go with the context.
void GL_ForgetHandles();
