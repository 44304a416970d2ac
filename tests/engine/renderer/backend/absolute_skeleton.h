#pragma once

#include "abi/ref_skeleton.h"
#include "engine/renderer/formats/quaternion.h"

/// Each bone of a pose in model space, at a scale of 1, as cgame hands skeletons to the renderer.
inline refSkeleton_t Absolute(refSkeleton_t skeleton) {
    for (int i = 0; i < skeleton.numBones; i++) {
        transform_t& t = skeleton.bones[i].t;
        if (const int parent = skeleton.bones[i].parentIndex; parent >= 0) {
            const transform_t& p = skeleton.bones[parent].t;
            t = {QuatMultiply(p.rot, t.rot), p.trans + p.scale * QuatTransformVector(p.rot, t.trans),
                 p.scale * t.scale};
        }
    }
    skeleton.type = SK_ABSOLUTE;
    skeleton.scale = 1;
    return skeleton;
}
