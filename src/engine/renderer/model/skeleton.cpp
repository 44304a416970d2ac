/*
 * Builds skeletons from MD5 and IQM animations, blends two skeletons, and checks whether a model
 * and an animation fit together. Building samples two frames, interpolates each bone and marks the
 * result SK_RELATIVE. Blending mixes two finished skeletons bone by bone and overwrites the first.
 * The check also copies the model's parent indexes into the skeleton as it goes, so a mismatch
 * found halfway leaves the earlier bones changed.
 */
#include "engine/renderer/model/skeleton.h"

#include <cmath>

#include "common/text.h"
#include "engine/core/log.h"
#include "engine/renderer/formats/quaternion.h"
#include "engine/renderer/model/animations.h"
#include "engine/renderer/model/registry.h"

namespace {

Bounds Union(const Bounds& a, const Bounds& b) {
    return {glm::min(a.mins, b.mins), glm::max(a.maxs, b.maxs)};
}

/// A channel's translation and rotation in one frame, over its base.
struct Md5Pose {
    Vec3 origin;
    Quat rotation;
};

// Starts from the channel's base values and replaces those whose bit is set, as the frame stores
// only these, packed together. With bits 0 and 5 set, x comes from the first stored component and
// the quaternion's z from the second, while the other four keep their base.
Md5Pose ChannelPose(const md5Channel_t& channel, const md5Frame_t& frame) {
    float values[6] = {channel.baseOrigin.x, channel.baseOrigin.y, channel.baseOrigin.z,
                       channel.baseQuat.x,   channel.baseQuat.y,   channel.baseQuat.z};
    uint32_t k = 0;
    for (int bit = 0; bit < 6; bit++) {
        if (channel.componentsBits & (1 << bit))
            values[bit] = frame.components[channel.componentsOffset + k++];
    }
    // Only x, y and z of the rotation are stored, so w is worked out from them. The constructor
    // takes w first.
    Quat rotation(CompleteQuatW(values[3], values[4], values[5]), values[3], values[4], values[5]);
    return {{values[0], values[1], values[2]}, QuatNormalize(rotation)};
}

void BuildMd5(refSkeleton_t& skel, const md5Animation_t& anim, int startFrame, int endFrame, float frac,
              bool clearOrigin) {
    // The animation needs at least one frame, as both frame numbers are clamped to the range from
    // 0 to `last`.
    int last = static_cast<int>(anim.frames.size()) - 1;
    const md5Frame_t& oldFrame = anim.frames[std::clamp(startFrame, 0, last)];
    const md5Frame_t& newFrame = anim.frames[std::clamp(endFrame, 0, last)];
    skel.bounds = Union(oldFrame.bounds, newFrame.bounds);

    for (size_t i = 0; i < anim.channels.size(); i++) {
        const md5Channel_t& channel = anim.channels[i];
        Md5Pose from = ChannelPose(channel, oldFrame), to = ChannelPose(channel, newFrame);
        Vec3 origin = from.origin + (to.origin - from.origin) * frac;
        refBone_t& bone = skel.bones[i];
        bone.parentIndex = channel.parentIndex;
        bone.t.rot = QuatSlerp(from.rotation, to.rotation, frac);
        bone.t.scale = 1;
        // Bones without a parent are put at the origin, and the bounds move by the same offset to
        // stay around the pose: a root at height 24 turns bounds of 0 to 56 into -24 to 32.
        if (clearOrigin && channel.parentIndex < 0) {
            bone.t.trans = Vec3(0);
            skel.bounds.mins -= origin;
            skel.bounds.maxs -= origin;
        } else {
            bone.t.trans = origin;
        }
    }
    skel.numBones = static_cast<uint16_t>(anim.channels.size());
    skel.type = SK_RELATIVE;
}

/// A frame of a looping animation is taken modulo its length, the others are clamped to it.
int IqmFrame(const IQAnim_t& anim, int frame) {
    // The remainder of a negative number is negative in C++, so the length is added and the
    // remainder taken again: of 10 frames, -1 gives 9 and 12 gives 2.
    if (anim.flags & 1)
        return (frame % anim.num_frames + anim.num_frames) % anim.num_frames;
    return std::clamp(frame, 0, anim.num_frames - 1);
}

void BuildIqm(refSkeleton_t& skel, const IQAnim_t& anim, int startFrame, int endFrame, float frac) {
    int frameA = IqmFrame(anim, startFrame), frameB = IqmFrame(anim, endFrame);
    // An animation without bounds for each frame uses those of its model.
    skel.bounds = anim.bounds.empty() ? anim.modelBounds : Union(anim.bounds[frameA], anim.bounds[frameB]);

    for (int j = 0; j < anim.num_joints; j++) {
        // Poses lie frame after frame: with 20 joints, joint 2 of frame 3 is entry 62.
        const transform_t& a = anim.poses[frameA * anim.num_joints + j];
        const transform_t& b = anim.poses[frameB * anim.num_joints + j];
        refBone_t& bone = skel.bones[j];
        bone.t.trans = a.trans * (1 - frac) + b.trans * frac;
        bone.t.scale = a.scale * (1 - frac) + b.scale * frac;
        bone.t.rot = QuatNlerp(a.rot, b.rot, frac);
        bone.parentIndex = static_cast<int16_t>(anim.jointParents[j]);
    }
    skel.numBones = static_cast<uint16_t>(anim.num_joints);
    skel.type = SK_RELATIVE;
}

bool CheckMd5(refSkeleton_t& skel, const model_t& model, const skelAnimation_t& anim) {
    const md5Model_t& md5 = *model.md5;
    if (md5.bones.empty()) {
        Log::Warn("RE_CheckSkeleton: '%s' has no bones", model.name);
        return false;
    }
    if (anim.type != AT_MD5)
        return false;
    if (md5.bones.size() != anim.md5->channels.size()) {
        Log::Warn("RE_CheckSkeleton: model '%s' has different number of bones than animation '%s': %d != %d",
                  model.name, anim.name, md5.bones.size(), anim.md5->channels.size());
        return false;
    }
    // Bones are matched by position, so the same names in another order do not fit. Letter case is
    // ignored, and a mismatch gives no warning.
    for (size_t i = 0; i < md5.bones.size(); i++) {
        if (!Str::IsIEqual(md5.bones[i].name, anim.md5->channels[i].name))
            return false;
        skel.bones[i].parentIndex = md5.bones[i].parentIndex;
    }
    return true;
}

bool CheckIqm(refSkeleton_t& skel, const model_t& model, const skelAnimation_t& anim) {
    const IQModel_t& iqm = *model.iqm;
    if (iqm.num_joints <= 0) {
        Log::Warn("R_IQMCheckSkeleton: '%s' has no bones", model.name);
        return false;
    }
    if (anim.type != AT_IQM) {
        Log::Warn("R_IQMCheckSkeleton: bad animation");
        return false;
    }
    // An animation of the model's own file has its bones by definition.
    bool sameFile = anim.iqm->jointNames == &iqm.jointNames;
    if (!sameFile && iqm.num_joints != anim.iqm->num_joints) {
        Log::Warn("R_IQMCheckSkeleton: model '%s' has different number of bones than animation '%s': %d != %d",
                  model.name, anim.iqm->name, iqm.num_joints, anim.iqm->num_joints);
        return false;
    }
    // For an animation of the same file the names are not compared, but the loop still has to copy
    // the parents.
    for (int j = 0; j < iqm.num_joints; j++) {
        if (!sameFile && !Str::IsIEqual(iqm.jointNames[j], (*anim.iqm->jointNames)[j]))
            return false;
        skel.bones[j].parentIndex = static_cast<int16_t>(iqm.jointParents[j]);
    }
    return true;
}

} // namespace

// Turns from a to b at an even angular speed. Both must have unit length, as their dot product is
// taken as the cosine of the angle between them.
Quat QuatSlerp(const Quat& a, const Quat& b, float frac) {
    if (frac <= 0)
        return a;
    if (frac >= 1 || (a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w))
        return b;
    float cosom = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w, c = std::abs(cosom);
    float s0 = 1 - frac, s1 = frac;
    // Nearly equal rotations keep the linear weights, since sinom would be close to 0 as a
    // divisor. At a dot product of 0 and frac 0.5, omega is a quarter turn and both weights are
    // about 0.707.
    if (1 - c > 0.000001f) {
        float sinom = std::sqrt(1 - c * c), omega = std::atan2(sinom, c);
        s0 = std::sin((1 - frac) * omega) / sinom;
        s1 = std::sin(frac * omega) / sinom;
    }
    // A quaternion and its negative are the same rotation, so negating b's weight takes the
    // shorter way round.
    if (cosom < 0)
        s1 = -s1;
    return Quat(s0 * a.w + s1 * b.w, s0 * a.x + s1 * b.x, s0 * a.y + s1 * b.y, s0 * a.z + s1 * b.z);
}

// Mixes linearly and normalises, which needs no trigonometry but does not keep the angular speed
// even.
Quat QuatNlerp(const Quat& a, const Quat& b, float frac) {
    Quat p(a.w * (1 - frac), a.x * (1 - frac), a.y * (1 - frac), a.z * (1 - frac));
    // p is already a * (1 - frac), which for a frac below 1 leaves the sign of the product as it
    // is. At 1, p is zero and the result is b or its negative, the same rotation.
    float d = b.x * p.x + b.y * p.y + b.z * p.z + b.w * p.w;
    // A dot product of -0 counts as negative.
    float f = std::signbit(d) ? -frac : frac;
    return QuatNormalize(Quat(p.w + f * b.w, p.x + f * b.x, p.y + f * b.y, p.z + f * b.z));
}

// An animation of type AT_BAD gives false and leaves `skel` as it was. `clearOrigin` has an effect
// only on MD5 animations.
bool RE_BuildSkeleton(refSkeleton_t& skel, int anim, int startFrame, int endFrame, float frac, bool clearOrigin) {
    const skelAnimation_t& animation = *R_GetAnimationByHandle(anim);
    if (animation.type == AT_MD5)
        BuildMd5(skel, *animation.md5, startFrame, endFrame, frac, clearOrigin);
    else if (animation.type == AT_IQM)
        BuildIqm(skel, *animation.iqm, startFrame, endFrame, frac);
    return animation.type != AT_BAD;
}

bool RE_BlendSkeleton(refSkeleton_t& skel, const refSkeleton_t& blend, float frac) {
    // Only the counts are compared. That the bones mean the same in both skeletons is up to the
    // caller.
    if (skel.numBones != blend.numBones) {
        Log::Warn("RE_BlendSkeleton: different number of bones %d != %d", skel.numBones, blend.numBones);
        return false;
    }
    for (int i = 0; i < skel.numBones; i++) {
        transform_t& t = skel.bones[i].t;
        const transform_t& other = blend.bones[i].t;
        t.trans = t.trans * (1 - frac) + other.trans * frac;
        t.scale = t.scale * (1 - frac) + other.scale * frac;
        t.rot = QuatNlerp(t.rot, other.rot, frac);
    }
    // The bounds are joined, not interpolated, so they cover both poses' bounds whatever `frac`
    // is.
    skel.bounds = Union(skel.bounds, blend.bounds);
    return true;
}

// A model handle out of range ends in the last warning, as entry 0 has type MOD_BAD.
bool RE_CheckSkeleton(refSkeleton_t& skel, int hModel, int hAnim) {
    const model_t& model = *R_GetModelByHandle(hModel);
    const skelAnimation_t& anim = *R_GetAnimationByHandle(hAnim);
    if (model.type == MOD_MD5)
        return CheckMd5(skel, model, anim);
    if (model.type == MOD_IQM)
        return CheckIqm(skel, model, anim);
    Log::Warn("RE_CheckSkeleton: '%s' is not a skeletal model", model.name);
    return false;
}
