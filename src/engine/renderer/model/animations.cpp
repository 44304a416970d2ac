/*
 * Keeps the table of skeletal animations, in which a handle is a position and entry 0 stands for
 * none. Registering a name returns its entry or appends one and tries to load it; a failed load
 * keeps the entry as AT_BAD, so the file is not read again. Animations of IQM models are added
 * with a pointer into data that the table does not own. R_InitAnimations must run first, because
 * bad handles fall back on entry 0.
 */
#include "engine/renderer/model/animations.h"

#include "common/errors.h"
#include "common/limits.h"
#include "common/text.h"
#include "engine/core/log.h"
#include "engine/filesystem/pak_path.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/model/registry.h"

trAnimations_t trAnimations;

namespace {

/// Warns and gives null for a name that cannot be registered.
skelAnimation_t* AllocAnimation(std::string_view name, std::string_view caller) {
    if (name.empty()) {
        Log::Warn("Empty name passed to %s", caller);
        return nullptr;
    }
    if (name.size() >= MAX_GPATH) {
        Log::Warn("Animation name exceeds MAX_GPATH");
        return nullptr;
    }
    // The default entry counts towards the limit, which leaves room for 4095 named animations.
    if (trAnimations.animations.size() == MAX_ANIMATIONS) {
        Log::Warn("%s: R_AllocAnimation() failed for '%s'", caller, name);
        return nullptr;
    }
    // Growing a deque at its end does not move its elements, so pointers handed out earlier stay
    // valid until R_InitAnimations replaces the table.
    skelAnimation_t& animation = trAnimations.animations.emplace_back();
    animation.name = name;
    animation.index = static_cast<int>(trAnimations.animations.size() - 1);
    return &animation;
}

// A linear search without regard to letter case. Entry 0 is passed over, so the default animation
// cannot be found by its name.
const skelAnimation_t* FindAnimation(std::string_view name) {
    for (const skelAnimation_t& animation : trAnimations.animations) {
        if (animation.index > 0 && Str::IsIEqual(animation.name, name))
            return &animation;
    }
    return nullptr;
}

/// Reads the MD5 file of the animation's name.
void LoadAnimation(skelAnimation_t& animation) {
    std::error_code error;
    std::string file = FS::PakPath::ReadFile(animation.name, error);
    // An unreadable file gives no warning; the entry just stays AT_BAD.
    if (error)
        return;
    auto md5 = R_LoadMD5Anim(file, animation.name);
    if (!md5) {
        if (md5.Error().drop)
            Sys::Drop(md5.Error().message);
        // An empty message leaves only the general warning below.
        if (!md5.Error().message.empty())
            Log::Warn(md5.Error().message);
        Log::Warn("couldn't load '%s'", animation.name);
        return;
    }
    // The type changes only once the data is in place, so AT_MD5 implies a non-null md5, which the
    // frame queries dereference untested.
    animation.md5 = std::make_unique<const md5Animation_t>(std::move(*md5));
    animation.type = AT_MD5;
}

} // namespace

void R_ListAnimations_f() {
    const Log::Logger log = Log::defaultLogger.WithoutSuppression();
    for (const skelAnimation_t& animation : trAnimations.animations)
        log.Notice("'%s'", animation.name);
    log.Notice("%8i : Total animations", trAnimations.animations.size());
}

void R_InitAnimations() {
    trAnimations = {};
    trAnimations.animations.push_back({.name = "<default animation>"});
}

int RE_RegisterAnimation(std::string_view name) {
    // Unusable names skip the search and go on to AllocAnimation, which reports them.
    if (!name.empty() && name.size() < MAX_GPATH) {
        if (const skelAnimation_t* known = FindAnimation(name))
            return known->type == AT_BAD ? 0 : known->index;
    }
    skelAnimation_t* animation = AllocAnimation(name, "RE_RegisterAnimation");
    if (!animation)
        return 0;
    if (trModels.registered)
        GLimp_AwaitRenderThread();
    // Those of IQM models come with their model.
    if (Str::ToLower(name).find(".iqm:") == std::string::npos)
        LoadAnimation(*animation);
    return animation->type == AT_BAD ? 0 : animation->index;
}

void RE_RegisterAnimationIQM(std::string_view name, const IQAnim_t& anim) {
    // A taken name is left as it is, even if its entry is AT_BAD. A model must therefore be loaded
    // before its animations are asked for by name.
    if (!name.empty() && name.size() < MAX_GPATH && FindAnimation(name))
        return;
    if (skelAnimation_t* animation = AllocAnimation(name, "RE_RegisterAnimationIQM")) {
        animation->type = AT_IQM;
        animation->iqm = &anim;
    }
}

const skelAnimation_t* R_GetAnimationByHandle(int handle) {
    // std::ssize is signed, so the comparison with a signed handle does not convert it.
    if (handle < 0 || handle >= std::ssize(trAnimations.animations)) {
        Log::Warn("R_GetAnimationByHandle: index=%d out of range", handle);
        handle = 0;
    }
    return &trAnimations.animations[handle];
}

int RE_AnimNumFrames(int handle) {
    const skelAnimation_t& animation = *R_GetAnimationByHandle(handle);
    if (animation.type == AT_MD5)
        return static_cast<int>(animation.md5->frames.size());
    return animation.type == AT_IQM ? animation.iqm->num_frames : 0;
}

int RE_AnimFrameRate(int handle) {
    const skelAnimation_t& animation = *R_GetAnimationByHandle(handle);
    if (animation.type == AT_MD5)
        return animation.md5->frameRate;
    return animation.type == AT_IQM ? animation.iqm->framerate : 0;
}
