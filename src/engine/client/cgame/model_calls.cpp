/*
 * Passes cgame's questions about tags, bones and animations to the renderer. Where the renderer
 * fills in an object and returns a result besides, a small function here packs both into the pair
 * that forms the reply.
 */
#include "abi/cgame_syscalls.h"
#include "engine/client/cgame/calls.h"
#include "engine/client/re.h"

namespace CGameCall {
namespace {

std::pair<orientation_t, int> LerpTag(const refEntity_t& entity, const std::string& tagName, int startIndex) {
    // Zeroed first, since the tag goes back to the module whatever the result says.
    orientation_t tag{};
    const int result = re.LerpTag(tag, entity, tagName, startIndex);
    return {tag, result};
}

std::pair<refSkeleton_t, int> BuildSkeleton(int anim, int startFrame, int endFrame, float frac, bool clearOrigin) {
    refSkeleton_t skeleton{};
    const bool built = re.BuildSkeleton(skeleton, anim, startFrame, endFrame, frac, clearOrigin);
    // The flag travels as an int, 1 if the skeleton was built and 0 if not; the skeleton is sent
    // in both cases.
    return {skeleton, built};
}

} // namespace

void ServeModels(IPC::Dispatcher& call) {
    call.On<CG_R_LERP_TAG>(LerpTag);
    call.On<CG_R_REGISTER_ANIMATION>(re.RegisterAnimation);
    call.On<CG_R_BUILD_SKELETON>(BuildSkeleton);
    call.On<CG_R_BONE_INDEX>(re.BoneIndex);
    call.On<CG_R_ANIM_NUM_FRAMES>(re.AnimNumFrames);
    call.On<CG_R_ANIM_FRAME_RATE>(re.AnimFrameRate);
}

} // namespace CGameCall
