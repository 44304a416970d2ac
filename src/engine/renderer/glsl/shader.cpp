/*
 * Ties one catalogue entry to its permutations, and turns macros and uniforms into bits and slots.
 * The constructor sets up the lookup tables, SetMacro then gathers bits in activeMacros_, and
 * BindProgram has Permutations find or build the matching program. The bound permutation stays in
 * currentProgram_, where the uniform setters look for it, so binding comes before setting.
 */
#include "engine/renderer/glsl/shader.h"

#include "common/errors.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/permutations.h"
#include "engine/renderer/glsl/shader_exception.h"

GLShader::GLShader(const ProgramSpec& spec)
    : spec_(spec), layout_(LayOutUniforms(spec.uniforms, spec.useMaterialSystem)), record_(RecordSize()) {
    if (spec.macros.size() > MAX_SHADER_MACROS)
        Sys::Drop("Can't register more than %u compile macros for a single shader", MAX_SHADER_MACROS);
    // The third macro of a spec gets 1u << 2, which is 4. A macro that the spec lacks keeps 0, so
    // switching it has no effect.
    for (size_t i = 0; i < spec.macros.size(); i++)
        macroBits_[spec.macros[i]] = 1u << i;

    slotIndexes_.fill(NO_SLOT);
    for (size_t i = 0; i < layout_.slots.size(); i++)
        slotIndexes_[layout_.slots[i].info->id] = static_cast<uint8_t>(i);

    permutations_ = std::make_unique<Permutations>(spec_, layout_);
}

GLShader::~GLShader() = default;

std::string_view GLShader::Name() const {
    return spec_.name;
}

shaderProgram_t& GLShader::ActivePermutation(int deformIndex) {
    shaderProgram_t* permutation = permutations_->Get(activeMacros_, deformIndex);
    if (!permutation) {
        ThrowShaderError("Invalid shader configuration: shader = '%s', macros = '%s'", Name(),
                         permutations_->MacroNames(activeMacros_));
    }
    return *permutation;
}

void GLShader::BindProgram(int deformIndex) {
    currentProgram_ = &ActivePermutation(deformIndex);
    if (r_logFile.Get()) {
        GLimp_LogComment("--- GL_BindProgram( name = '%s', macros = '%s' ) ---\n", Name(),
                         permutations_->MacroNames(activeMacros_));
    }
    GL_BindProgram(currentProgram_->program.Get());
}

uint32_t GLShader::GetProgram(int deformIndex) {
    return ActivePermutation(deformIndex).program.Get();
}

void GLShader::BuildAll() {
    // With 3 macros this tries 0 to 7. Combinations that cannot exist come back null and are
    // passed over, whereas ActivePermutation throws for them.
    for (MacroBits macros = 0; macros < 1u << spec_.macros.size(); macros++)
        permutations_->Get(macros, 0);
}

AttributeBits GLShader::VertexAttributes() const {
    // Valid for the current switches only, so ask again after SetMacro or SetColorModulate.
    AttributeBits attributes = spec_.attributes | vertexAttribs_;
    for (CompileMacro macro : spec_.macros) {
        if (activeMacros_ & macroBits_[macro])
            attributes |= MacroAttributes(macro);
    }
    return attributes;
}

int GLShader::Unit(const UniformInfo& sampler) const {
    uint8_t index = slotIndexes_[sampler.id];
    return index == NO_SLOT ? ProgramUniform::NO_UNIT : layout_.slots[index].unit;
}
