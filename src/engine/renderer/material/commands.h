#pragma once

#include "engine/renderer/material/expression.h"

/// "listShaders [filter [anything]]": a row for each stage, by handle or, with a second argument, by sort.
void R_ListShaders_f();

/// "listSkins".
void R_ListSkins_f();

/// "shaderexp <expression>", evaluated as the back end would evaluate it now.
void R_ShaderExp_f(float (*evaluate)(const expression_t& expression, float defaultValue));
