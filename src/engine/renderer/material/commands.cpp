/*
 * Console commands that list the registered materials and skins, and that evaluate an expression
 * typed by the user. The material listing prints through PrintRows, which turns enum values into
 * text by using them as indices into the name tables. Its header and rows share one format, so
 * that the columns line up.
 */
#include "engine/renderer/material/commands.h"

#include <algorithm>

#include "common/saturate.h"
#include "engine/core/command.h"
#include "engine/core/legacy_command.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/material/values.h"

namespace {

// clang-format off
constexpr std::string_view TYPE_NAMES[] = {"2D", "3D_DYNAMIC", "3D_STATIC", "LIGHT"};

// Indexed by the whole number of the sort, so 4 is "OPAQUE". The order must follow the enum.
constexpr std::string_view SORT_NAMES[] = {
    "BAD", "PORTAL", "DEPTH", "ENV_FOG", "OPAQUE", "ENV_NOFOG", "DECAL", "SEE_THROUGH", "BANNER", "FOG", "UNDERWATER",
    "WATER", "FAR", "MEDIUM", "CLOSE", "BLEND0", "BLEND1", "BLEND2", "BLEND3", "BLEND6", "ALMOST_NEAREST", "NEAREST",
    "POST_PROCESS",
};

constexpr std::string_view STAGE_NAMES[] = {
    "COLORMAP", "GLOWMAP", "DIFFUSEMAP", "NORMALMAP", "HEIGHTMAP", "PHYSICALMAP", "SPECULARMAP", "REFLECTIONMAP",
    "REFRACTIONMAP", "DISPERSIONMAP", "SKYBOXMAP", "SCREENMAP", "PORTALMAP", "HEATHAZEMAP", "LIQUIDMAP", "LIGHTMAP",
    "STYLELIGHTMAP", "STYLECOLORMAP", "COLLAPSE_COLORMAP", "COLLAPSE_DIFFUSEMAP", "COLLAPSE_REFLECTIONMAP",
    "ATTENUATIONMAP_XY", "ATTENUATIONMAP_XZ",
};
// clang-format on

static_assert(std::size(TYPE_NAMES) == static_cast<size_t>(shaderType_t::LIGHT) + 1);
// The asserts compare the length of a table with the last value of its enum. They catch an added
// value, but not two names in the wrong order.
static_assert(std::size(SORT_NAMES) == static_cast<size_t>(SS_POST_PROCESS) + 1);
static_assert(std::size(STAGE_NAMES) == static_cast<size_t>(stageType_t::ATTENUATIONMAP_XZ) + 1);

/// Each column is as wide as its longest name.
constexpr std::string_view ROW = "%-5s %-10s %-14s %-22s %-13s %s:%s";

std::string_view SortName(const shader_t& shader) {
    // A plain cast of a float beyond the range of int would be undefined. A saturated one is
    // merely outside the table, and gives an empty name.
    int sort = SaturateCast<int>(shader.sort);
    if (sort >= 0 && sort < std::ssize(SORT_NAMES))
        return SORT_NAMES[sort];
    Log::Debug("Undocumented shader sort %f for shader %s", shader.sort, shader.name);
    return "";
}

// Prints one row for each stage, repeating the material's own columns, or a single row with "-" as
// the stage number when there are no stages. The position is that in the list being printed, so it
// changes with the order chosen.
void PrintRows(const shader_t& shader, size_t position) {
    const std::string_view sort = SortName(shader);
    auto print = [&](std::string_view stageType, std::string_view stageNumber) {
        Cmd::Print(ROW, std::to_string(position), TYPE_NAMES[static_cast<size_t>(shader.type)], sort, stageType,
                   shader.interactsWithLight ? "INTERACTLIGHT" : "", stageNumber,
                   shader.name + (shader.defaultShader ? " (DEFAULTED)" : ""));
    };

    if (shader.stages.empty())
        print("", "-");
    for (size_t i = 0; i < shader.stages.size(); i++)
        print(STAGE_NAMES[static_cast<size_t>(shader.stages[i].type)], std::to_string(i));
}

} // namespace

void R_ListShaders_f() {
    const std::string filter = Cmd_Argv(1);
    // Any second argument selects the sorted order, whatever its text. The first is always the
    // filter, and when empty it lets every name through.
    const bool bySort = Cmd_Argc() > 2;
    const std::string header =
        Str::Format(ROW, "num", "shaderType", "shaderSort", "stageType", "interactLight", "stageNumber", "shaderName");
    const std::string dashes(header.size(), '-');
    Cmd::Print(dashes);
    Cmd::Print(header);
    Cmd::Print(dashes);

    size_t totalStages = 0;
    size_t mostStages = 0;
    for (size_t i = 0; i < trMaterials.shaders.size(); i++) {
        // The same index serves both lists, so the sorted one must hold as many materials as the
        // other.
        const shader_t& shader = bySort ? *trMaterials.sortedShaders[i] : *trMaterials.shaders[i];
        if (!filter.empty() && !Com_Filter(filter, shader.name, false))
            continue;
        PrintRows(shader, i);
        totalStages += shader.stages.size();
        mostStages = std::max(mostStages, shader.stages.size());
    }

    Cmd::Print(dashes);
    // The first number counts all registered materials, the other two just those that passed the
    // filter. If 2 of 500 match, with 3 and 1 stages, this prints 500, 4 and 3.
    Cmd::Print("%i total shaders, %i total stages, largest shader has %i stages", trMaterials.shaders.size(),
               totalStages, mostStages);
    Cmd::Print(dashes);
}

void R_ListSkins_f() {
    constexpr std::string_view DASHES = "------------------";
    // Suppression is off so that a long run of similar lines is printed in full.
    const Log::Logger log = Log::defaultLogger.WithoutSuppression();
    log.Notice(DASHES);
    for (size_t i = 0; i < trMaterials.skins.size(); i++) {
        log.Notice("%3i:%s", i, trMaterials.skins[i].name);
        for (const skinSurface_t& surface : trMaterials.skins[i].surfaces)
            log.Notice("       %s = %s", surface.name, surface.shader->name);
    }
    log.Notice(DASHES);
}

// The caller supplies the evaluator, so parsing and printing here do not depend on how values are
// looked up. The command line arrives split into words, which are joined again with spaces: the
// arguments 1, + and 2 become "1 + 2 ".
void R_ShaderExp_f(float (*evaluate)(const expression_t& expression, float defaultValue)) {
    std::string text;
    for (int i = 1; i < Cmd_Argc(); i++)
        text += Cmd_Argv(i) + " ";

    ScriptReader in(text, "");
    const expression_t expression = ParseExpression(in);
    Cmd::Print("%i total ops", expression.numOps);
    Cmd::Print("%f result", evaluate(expression, 0));
}
