#pragma once

#include "engine/renderer/scene/view.h"

/// An entity as a view sees it. Only a model has a space of its own; any other gets the world's.
orientationr_t R_RotateEntityForViewParms(const trRefEntity_t& entity, const viewParms_t& view);

/// The same with a light in place of the eye.
orientationr_t R_RotateEntityForLight(const trRefEntity_t& entity, const trRefLight_t& light);

/// Tests a sphere, whose centre is in the space of tr.orientation, against the view being built.
cullResult_t R_CullLocalPointAndRadius(Vec3 point, float radius);

/// Tests a box in world space against the view being built.
cullResult_t R_CullBox(const Bounds& worldBounds);

struct ProjectedPoint {
    Vec4 eye;
    Vec4 clip;
};

ProjectedPoint R_TransformWorldToClip(Vec3 point, const Mat4& cameraViewMatrix, const Mat4& projectionMatrix);
