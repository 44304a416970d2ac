#pragma once

#include "abi/ref_entity.h"
#include "abi/refdef.h"

// The pieces from which a 3D picture is put together.
namespace CGame {

struct Camera {
    Vec3 origin{0};
    Vec3 angles{0};
    float fovX = 90;
};

refEntity_t ModelAt(int model, Vec3 origin, Vec3 angles = Vec3(0));
/// A skeletal model in a frame of an animation (none for 0), with its skeleton made absolute. The scale is 1 in any
/// case. Registers nothing.
refEntity_t PosedModelAt(int model, Vec3 origin, Vec3 angles, int animation, int frame);

refEntity_t SpriteAt(int material, Vec3 origin, float radius, Vec3 color = Vec3(1));

/// Makes the portal surface next to it show what `camera`, turned by `angles`, sees; a mirror, if the two are the same
/// point.
refEntity_t PortalMarkerAt(Vec3 origin, Vec3 camera, Vec3 angles = Vec3(0));

void AddLight(Vec3 origin, float radius, Vec3 color);

/// Draws what has been added since the last scene, over the whole window.
void RenderScene(const Camera& camera, int time, int flags, const areaMask_t& hiddenAreas = {});

/// Puts the listener at the camera. The sounds of `entity` are heard from there too.
void ListenFrom(const Camera& camera, int entity);

} // namespace CGame
