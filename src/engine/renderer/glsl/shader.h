#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "common/math.h"
#include "engine/renderer/glsl/compile_macros.h"
#include "engine/renderer/glsl/uniform_layout.h"
#include "engine/renderer/glsl/uniforms.h"

enum class alphaGen_t : int32_t;
enum class colorGen_t : int32_t;
class Permutations;
struct ProgramSpec;
struct shaderProgram_t;

/// One program of the catalogue, with all its permutations. Belongs to the thread that has the GL context.
///
///     program.SetMacro(USE_DEPTH_FADE, stage.hasDepthFade);
///     program.BindProgram(stage.deformIndex);
///     program.Set(u_Color, color);
///     program.Set(u_ColorMap, GL_BindToTMU(program.Unit(u_ColorMap), image));
///     GL_VertexAttribsState(program.VertexAttributes());
///
/// A program ignores the macros and uniforms that it lacks, so the same calls serve it and its material twin.
class GLShader {
public:
    /// Loads the sources, but compiles nothing. `spec` must outlive the program. Throws ShaderException.
    explicit GLShader(const ProgramSpec& spec);
    ~GLShader();

    std::string_view Name() const;

    /// Switches a macro for the next BindProgram or GetProgram.
    void SetMacro(CompileMacro macro, bool on) {
        activeMacros_ = on ? activeMacros_ | macroBits_[macro] : activeMacros_ & ~macroBits_[macro];
    }

    /// All the switches at once.
    void SetActiveMacros(MacroBits macros) { activeMacros_ = macros; }

    /// Binds the permutation of the active macros, building it if need be. Throws ShaderException.
    void BindProgram(int deformIndex = 0);

    /// The GL name of that permutation, without binding it. Building leaves no program bound. Throws ShaderException.
    uint32_t GetProgram(int deformIndex = 0);

    /// Builds every legal permutation without a deform. Throws ShaderException.
    void BuildAll();

    /// The attributes that a draw needs with the active macros and the last SetColorModulate.
    AttributeBits VertexAttributes() const;

    /// The texture unit from which the program reads a sampler; -1 if it has no such sampler.
    int Unit(const UniformInfo& sampler) const;

    /// Sends a value to the bound permutation, which must be one of this program's, unless it holds that value
    /// already. A material twin keeps the values that are not global for WriteToBuffer instead, bound or not.
    void Set(const Uniform<UniformKind::FLOAT>& uniform, float value);
    void Set(const Uniform<UniformKind::INT>& uniform, int32_t value);
    void Set(const Uniform<UniformKind::UINT>& uniform, uint32_t value);
    void Set(const Uniform<UniformKind::BOOL>& uniform, bool value);
    void Set(const Uniform<UniformKind::VEC2>& uniform, const Vec2& value);
    void Set(const Uniform<UniformKind::VEC3>& uniform, const Vec3& value);
    void Set(const Uniform<UniformKind::VEC4>& uniform, const Vec4& value);
    void Set(const Uniform<UniformKind::MAT4>& uniform, const Mat4& value);

    /// Arrays are sent on every call.
    void Set(const Uniform<UniformKind::VEC4_ARRAY>& uniform, std::span<const Vec4> values);
    void Set(const Uniform<UniformKind::MAT4_ARRAY>& uniform, std::span<const Mat4> values);

    /// Takes the handle that binding the texture returned. It matters only while bindless textures are in use.
    template <UniformKind KIND>
        requires(IsSampler(KIND))
    void Set(const Uniform<KIND>& sampler, uint64_t handle) {
        SetHandle(sampler, handle);
    }

    /// Binds a GL buffer to a uniform block, if the bound permutation reads the block.
    void Set(const Uniform<UniformKind::BLOCK>& block, uint32_t buffer);

    /// Sets u_AlphaThreshold from a stage's state bits and the alpha of the entity being drawn.
    void SetAlphaTest(uint32_t stateBits, uint8_t entityAlpha);

    /// Sets u_ColorModulate, and asks for the colour attribute if the generators use it.
    void SetColorModulate(colorGen_t colorGen, alphaGen_t alphaGen);

    /// The words that one material takes in the materials buffer; 0 if all uniforms are global or this is no twin.
    uint32_t RecordSize() const { return layout_.std430Size + layout_.padding; }

    /// Writes the values set so far as one material record, of RecordSize words.
    void WriteToBuffer(std::span<uint32_t> record) const;

private:
    static constexpr uint8_t NO_SLOT = 0xFF;

    shaderProgram_t& ActivePermutation(int deformIndex);
    void SetHandle(const UniformInfo& sampler, uint64_t handle);
    template <typename Value, typename Send>
    void SetValue(const UniformInfo& uniform, const Value& value, Send send);
    template <typename Value, typename Send>
    void SetArray(const UniformInfo& uniform, std::span<const Value> values, Send send);

    const ProgramSpec& spec_;
    UniformLayout layout_;
    std::array<uint8_t, UNIFORM_ID_LIMIT> slotIndexes_;
    std::array<MacroBits, NUM_COMPILE_MACROS> macroBits_{};
    std::vector<uint32_t> record_;
    std::unique_ptr<Permutations> permutations_;
    shaderProgram_t* currentProgram_ = nullptr;
    MacroBits activeMacros_ = 0;
    AttributeBits vertexAttribs_ = 0;
};
