// The uniform setters of GLShader. They run for every draw.

#include <algorithm>
#include <cstring>

#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/glsl/permutations.h"
#include "engine/renderer/glsl/shader.h"
#include "engine/renderer/glsl/stage_inputs.h"

namespace {

// Copies the words out first, as the stored words need not be aligned for Value, such as a 64-bit
// handle. A NaN never equals itself, so a float NaN is sent every time.
template <typename Value>
bool Holds(const uint32_t* words, const Value& value) {
    Value held;
    std::memcpy(static_cast<void*>(&held), words, sizeof(Value));
    return held == value;
}

/// By its bytes, so the sign of a zero counts.
bool Holds(const uint32_t* words, const Vec4& value) {
    // Being no template, this overload wins for Vec4. Here -0.0 after 0.0 counts as a change,
    // while a NaN with the same bits does not.
    return std::memcmp(words, &value, sizeof(value)) == 0;
}

std::string List(std::span<const float> values) {
    std::string text;
    for (float value : values)
        text += Str::Format(text.empty() ? "%f" : ", %f", value);
    return "[ " + text + " ]";
}

// Tests r_logFile itself, so that the strings are built only while logging is on.
template <typename Vector>
void LogVector(const UniformInfo& uniform, const GLShader& program, const Vector& value) {
    if (r_logFile.Get()) [[unlikely]] {
        GLimp_LogComment("GLSL_SetUniform%df( %s, shader: %s, value: %s ) ---\n", value.length(), uniform.name,
                         program.Name(), List({&value.x, &value.x + value.length()}));
    }
}

} // namespace

// Common path of the setters for single values. The value goes either into the material record or,
// if it differs from the last one sent, to GL through `send`. Setting 0.5 twice on a fresh
// permutation sends it once; setting 0 first sends nothing, because the stored words begin as
// zeros.
template <typename Value, typename Send>
void GLShader::SetValue(const UniformInfo& uniform, const Value& value, Send send) {
    uint8_t index = slotIndexes_[uniform.id];
    if (index == NO_SLOT)
        return;
    const UniformSlot& slot = layout_.slots[index];
    // Returns before currentProgram_ is touched, so a material twin can take these values without
    // ever being bound.
    if (slot.inRecord) {
        std::memcpy(&record_[slot.offset], &value, sizeof(Value));
        return;
    }
    // GL keeps uniform values per program object, so each permutation has its own copy. A value
    // set under one permutation must be set again after binding another.
    uint32_t* lastSent = &currentProgram_->uniformFirewall[slot.offset];
    if (Holds(lastSent, value))
        return;
    std::memcpy(lastSent, &value, sizeof(Value));
    // Locations go by slot index, stored values by word offset. GL ignores a location of -1, so a
    // uniform that this permutation doesn't use does no harm.
    send(currentProgram_->uniformLocations[index]);
}

// Neither compares with the values last sent nor stores them, unlike SetValue.
template <typename Value, typename Send>
void GLShader::SetArray(const UniformInfo& uniform, std::span<const Value> values, Send send) {
    uint8_t index = slotIndexes_[uniform.id];
    // The senders take the address of the first element, so an empty span must stop here.
    if (index == NO_SLOT || values.empty())
        return;
    // Extra elements are dropped: 10 values for a uniform of 4 send 4. With fewer values than the
    // uniform holds, the remaining elements keep what they had.
    size_t count = std::min<size_t>(values.size(), uniform.components);
    if (const UniformSlot& slot = layout_.slots[index]; slot.inRecord)
        std::memcpy(&record_[slot.offset], values.data(), count * sizeof(Value));
    else
        send(currentProgram_->uniformLocations[index], static_cast<GLsizei>(count));
}

void GLShader::Set(const Uniform<UniformKind::FLOAT>& uniform, float value) {
    GLimp_LogComment("GLSL_SetUniform1f( %s, shader: %s, value: %f ) ---\n", uniform.name, spec_.name, value);
    SetValue(uniform, value, [&](GLint location) { glUniform1f(location, value); });
}

void GLShader::Set(const Uniform<UniformKind::INT>& uniform, int32_t value) {
    GLimp_LogComment("GLSL_SetUniform1i( %s, shader: %s, value: %d ) ---\n", uniform.name, spec_.name, value);
    SetValue(uniform, value, [&](GLint location) { glUniform1i(location, value); });
}

void GLShader::Set(const Uniform<UniformKind::UINT>& uniform, uint32_t value) {
    GLimp_LogComment("GLSL_SetUniform1ui( %s, shader: %s, value: %u ) ---\n", uniform.name, spec_.name, value);
    SetValue(uniform, value, [&](GLint location) { glUniform1ui(location, value); });
}

void GLShader::Set(const Uniform<UniformKind::BOOL>& uniform, bool value) {
    // GLSL booleans are set as integers, and a whole word is what the record and the stored values
    // hold.
    int32_t word = value;
    GLimp_LogComment("GLSL_SetUniform1i( %s, shader: %s, value: %d ) ---\n", uniform.name, spec_.name, word);
    SetValue(uniform, word, [&](GLint location) { glUniform1i(location, word); });
}

void GLShader::Set(const Uniform<UniformKind::VEC2>& uniform, const Vec2& value) {
    LogVector(uniform, *this, value);
    SetValue(uniform, value, [&](GLint location) { glUniform2f(location, value.x, value.y); });
}

void GLShader::Set(const Uniform<UniformKind::VEC3>& uniform, const Vec3& value) {
    LogVector(uniform, *this, value);
    SetValue(uniform, value, [&](GLint location) { glUniform3f(location, value.x, value.y, value.z); });
}

void GLShader::Set(const Uniform<UniformKind::VEC4>& uniform, const Vec4& value) {
    LogVector(uniform, *this, value);
    SetValue(uniform, value, [&](GLint location) { glUniform4f(location, value.x, value.y, value.z, value.w); });
}

void GLShader::Set(const Uniform<UniformKind::MAT4>& uniform, const Mat4& value) {
    // The elements lie one after another, so this one pointer serves both the log and GL.
    const float* elements = &value[0].x;
    if (r_logFile.Get()) [[unlikely]] {
        GLimp_LogComment("GLSL_SetUniformMatrix4f( %s, shader: %s, transpose: %d, %s ) ---\n", uniform.name, spec_.name,
                         int{uniform.transposed}, List({elements, sizeof(value) / sizeof(float)}));
    }
    // The comparison uses the matrix as it lies in memory; GL transposes it on upload if the
    // uniform asks for that.
    SetValue(uniform, value, [&](GLint location) { glUniformMatrix4fv(location, 1, uniform.transposed, elements); });
}

void GLShader::Set(const Uniform<UniformKind::VEC4_ARRAY>& uniform, std::span<const Vec4> values) {
    SetArray(uniform, values, [&](GLint location, GLsizei count) { glUniform4fv(location, count, &values[0].x); });
}

void GLShader::Set(const Uniform<UniformKind::MAT4_ARRAY>& uniform, std::span<const Mat4> values) {
    SetArray(uniform, values, [&](GLint location, GLsizei count) {
        glUniformMatrix4fv(location, count, uniform.transposed, &values[0][0].x);
    });
}

void GLShader::SetHandle(const UniformInfo& sampler, uint64_t handle) {
    // Without bindless textures the sampler reads from the unit that Unit() reports, and the
    // handle is ignored.
    if (glConfig2.bindlessTexturesInUse)
        SetValue(sampler, handle, [&](GLint location) { glUniformHandleui64ARB(location, handle); });
}

void GLShader::Set(const Uniform<UniformKind::BLOCK>& block, uint32_t buffer) {
    uint8_t index = slotIndexes_[block.id];
    if (index == NO_SLOT)
        return;
    // For a block the entry is a binding point, not a location, and -1 means that this permutation
    // doesn't read it. The buffer is bound on every call, with no check against the last one.
    if (GLint binding = currentProgram_->uniformLocations[index]; binding >= 0)
        glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
}

void GLShader::SetAlphaTest(uint32_t stateBits, uint8_t entityAlpha) {
    Set(u_AlphaThreshold, AlphaThreshold(stateBits, entityAlpha));
}

void GLShader::SetColorModulate(colorGen_t colorGen, alphaGen_t alphaGen) {
    GLimp_LogComment(
        "--- u_ColorModulate::SetUniform_ColorModulate( program = %s, colorGen = %s, alphaGen = %s ) ---\n", spec_.name,
        colorGen, alphaGen);
    Vec4 modulation = ColorModulation(colorGen, alphaGen);
    // Assigned rather than added, so a stage without vertex colours drops the attribute that an
    // earlier stage asked for. Only a modulation of all zeros does so; (0, 0, 0, 1) still needs
    // the colour. Call this before VertexAttributes.
    vertexAttribs_ = modulation == Vec4(0) ? 0 : ATTR_COLOR;
    Set(u_ColorModulate, modulation);
}

// The record isn't cleared afterwards, so a value that isn't set again carries over into the next
// material's record. Values never set are 0.
void GLShader::WriteToBuffer(std::span<uint32_t> record) const {
    // Copies no more than the shorter of the two: a span of 24 words and a record of 20 leave the
    // last 4 words untouched.
    std::copy_n(record_.begin(), std::min(record.size(), record_.size()), record.begin());
}
