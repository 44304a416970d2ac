#pragma once

#include <deque>
#include <string_view>

#include "engine/renderer/model/model.h"

// The table of models. Main thread only.

inline constexpr size_t MAX_MOD_KNOWN = 1024;

struct trModels_t {
    /// By handle; the first is "no model". An entry stays at its address until the renderer starts again.
    std::deque<model_t> models;
};

extern trModels_t trModels;

/// Leaves only handle 0.
void R_InitModels();

/// A new entry of type MOD_BAD, or null when the table is full.
model_t* R_AllocModel(std::string_view name);

/// The handle of the model of that name, or 0 if there is none.
int RE_RegisterModel(std::string_view name);

/// Never null: a handle out of range gives a warning and the entry of handle 0.
model_t* R_GetModelByHandle(int handle);

/// All zero for a handle without a model.
Bounds R_ModelBounds(int handle);
