#pragma once

#include "engine/renderer/material/expression.h"

/// "listShaders [filter [anything]]": a row for each stage, by handle or, with a second argument, by sort.
void R_ListShaders_f();

/// "listSkins".
void R_ListSkins_f();

/// "shaderexp <expression>".
void R_ShaderExp_f();

/// Tells "shaderexp" the time, entity and light. Until this is set, the time is 0 and there is neither.
extern EvalContext (*shaderExpContext)();
