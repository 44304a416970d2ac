#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "engine/renderer/formats/iqm.h"
#include "engine/renderer/formats/md5.h"

// The table of skeletal animations. Main thread only.

inline constexpr size_t MAX_ANIMATIONS = 4096;

enum animType_t : int32_t {
    AT_BAD, ///< Not loaded, or loading failed.
    AT_MD5,
    AT_IQM,
};

struct skelAnimation_t {
    std::string name; ///< At most 63 characters; letter case does not matter.
    animType_t type = AT_BAD;
    int index = 0;
    std::unique_ptr<const md5Animation_t> md5;
    const IQAnim_t* iqm = nullptr; ///< Owned by its model.
};

struct trAnimations_t {
    /// By handle; the first is "<default animation>", which is AT_BAD.
    std::deque<skelAnimation_t> animations;
};

extern trAnimations_t trAnimations;

/// Leaves only the first entry.
void R_InitAnimations();

/// Command "listAnimations".
void R_ListAnimations_f();

/// The handle of the animation of that name, reading its MD5 file on first use; 0 if there is none. A name that
/// failed stays failed; one of an IQM model's animations is found only once the model is loaded.
int RE_RegisterAnimation(std::string_view name);

/// Adds an animation of a model that has just been loaded, unless the name is taken.
void RE_RegisterAnimationIQM(std::string_view name, const IQAnim_t& anim);

/// Never null: a handle out of range gives a warning and the first entry.
const skelAnimation_t* R_GetAnimationByHandle(int handle);

/// 0 for a handle without an animation.
int RE_AnimNumFrames(int handle);
int RE_AnimFrameRate(int handle);
