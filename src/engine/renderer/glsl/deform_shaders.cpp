/*
 * Keeps the deform shaders and the lines they were built from in two lists that share their index;
 * the constructor makes the line without steps number 0.
 */
#include "engine/renderer/glsl/deform_shaders.h"

#include <algorithm>

#include "common/format.h"
#include "engine/renderer/glsl/compiler.h"
#include "engine/renderer/glsl/deform.h"
#include "engine/renderer/glsl/sources.h"

DeformShaders::DeformShaders(const GLHeaders& headers) : source_(GetShaderText("deformVertexes_vp.glsl")) {
    Add(DeformStepsLine({}), headers);
}

std::optional<int> DeformShaders::Find(std::string_view line) const {
    auto found = std::find(lines_.begin(), lines_.end(), line);
    if (found == lines_.end())
        return std::nullopt;
    return static_cast<int>(found - lines_.begin());
}

int DeformShaders::Add(std::string_view line, const GLHeaders& headers) {
    std::string text = Str::Format("%s%s%s\n#line 0\n%s", headers.versionDeclaration, headers.vertex, line, source_);
    // Compiling comes first because it may throw, and then neither list has grown.
    shaders_.push_back(CompileShader("deformVertexes", text, ShaderStage::VERTEX));
    lines_.emplace_back(line);
    return Count() - 1;
}
