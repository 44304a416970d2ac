#pragma once

#include <deque>
#include <string_view>

#include "abi/orientation.h"
#include "abi/ref_entity.h"
#include "engine/renderer/model/model.h"

// The table of models. Main thread only.

inline constexpr size_t MAX_MOD_KNOWN = 1024;

struct trModels_t {
    /// By handle; the first is "no model". An entry stays at its address until the renderer starts again.
    std::deque<model_t> models;
    /// Set from the end of RE_BeginRegistration on: models then get their materials and GPU buffers.
    bool registered = false;
};

extern trModels_t trModels;

/// Leaves only handle 0, and with it only the first animation, as those of IQM models point into them.
void R_InitModels();

/// Lists the registered models, with their surfaces and tags given the argument "frames". Command "listModels".
void R_ListModels_f();

/// A new entry of type MOD_BAD, or null when the table is full.
model_t* R_AllocModel(std::string_view name);

/// The handle of the model of that name, loading it on first use; 0 if there is none. A name that failed stays
/// failed. A model file too large to draw drops.
int RE_RegisterModel(std::string_view name);

/// Never null: a handle out of range gives a warning and the entry of handle 0.
model_t* R_GetModelByHandle(int handle);

/// All zero for a handle without a model.
Bounds R_ModelBounds(int handle);

/// The index of the bone of that name in an MD5 or IQM model, ignoring letter case; else -1.
int RE_BoneIndex(int handle, std::string_view boneName);

/// The orientation of a named tag in the entity's pose, and the tag's index; -1 when there is none. Names are
/// searched from `startIndex` on. The first bone of a skeletal model is never a tag, and `tag` is left as it was
/// for such a model without the tag; an MD3 model without it gives the identity.
int RE_LerpTagVX(orientation_t& tag, const refEntity_t& entity, std::string_view tagName, int startIndex);
