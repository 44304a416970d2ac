#pragma once

#include <span>
#include <string_view>

#include "engine/renderer/material/builder.h"
#include "engine/renderer/material/names.h"
#include "engine/renderer/material/script_reader.h"

/// What the keywords outside the stages work on.
struct MaterialParser {
    ScriptReader in;
    MaterialBuilder& builder;
    shader_t& shader = builder.shader;
    std::string_view keyword{}; ///< The current one, as it is written.
};

using MaterialKeyword = Named<void (*)(MaterialParser&)>;

/// The keywords that set a property of the whole material.
extern const std::span<const MaterialKeyword> materialKeywords;

/// Reads what follows "deformVertexes".
void ParseDeform(MaterialParser& p);

/// Reads what follows "otoffsetmapping".
void ParseReliefSettings(MaterialParser& p);

/// Adds the surface and content flags of a "surfaceParm" name. False for an unknown one.
bool ApplySurfaceParm(std::string_view name, shader_t& shader);
