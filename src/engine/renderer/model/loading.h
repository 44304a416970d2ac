#pragma once

#include "engine/renderer/model/model.h"

/// Loads the files of a new entry, by its name, and sets its type; false leaves it MOD_BAD, with a warning where a
/// file was refused. A file too large to draw drops, with the entry still MOD_BAD.
bool R_LoadModel(model_t& model);
