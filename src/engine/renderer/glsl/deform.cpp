/*
 * Writes a material's deform steps as one line of DSTEP macros, and finds or compiles the vertex
 * shader for that line. Each step is translated on its own and joins the line only if it is sound.
 * The finished line is the identity of the shader: step lists that print alike share one, and the
 * line without steps stands for index 0, which needs no lookup.
 */
#include "engine/renderer/glsl/deform.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/glsl/shader_manager.h"

namespace {

constexpr float NORMAL_AMPLITUDE_SCALE = 0.98f;
constexpr float BULGE_SPEED_SCALE = 0.001f;

// Indexed by genFunc_t, so the order must follow the enum. DSTEP_NONE only holds the place of
// value 0: AddWave marks such a step unsound and it is dropped.
constexpr std::string_view genFuncNames[] = {"DSTEP_NONE",     "DSTEP_SIN",          "DSTEP_SQUARE", "DSTEP_TRIANGLE",
                                             "DSTEP_SAWTOOTH", "DSTEP_INV_SAWTOOTH", "DSTEP_NOISE"};

/// The macros of one step. Its numbers come from a material script, and must not keep the shader from compiling.
struct StepText {
    template <typename... Floats>
    void Add(std::string_view macro, Floats... numbers) {
        // An infinity or NaN would print as a word that GLSL cannot read as a number. Once false,
        // sound stays false for the whole step.
        sound = (sound && ... && std::isfinite(numbers));
        text += Str::Format(macro, numbers...) + ' ';
    }

    // Puts the function's name before its arguments: SIN with 0.5, 0.1 and 2 gives
    // "DSTEP_SIN(0.500000, 0.100000, 2.000000) ".
    template <typename... Floats>
    void AddWave(genFunc_t func, std::string_view arguments, Floats... numbers) {
        sound = sound && func != genFunc_t::NONE;
        text += genFuncNames[static_cast<int>(func)];
        Add(arguments, numbers...);
    }

    std::string text;
    bool sound = true;
};

StepText Translate(const deformStage_t& deform) {
    const waveForm_t& wave = deform.wave;
    const Vec3& vector = deform.moveVector;
    StepText step;
    switch (deform.kind) {
    case DeformKind::NONE: break;
    case DeformKind::WAVE:
        step.Add("DSTEP_LOAD_POS(1.0, 1.0, 1.0)");
        step.AddWave(wave.func, "(%f, %f, %f)", wave.phase, deform.spread, wave.frequency);
        step.Add("DSTEP_LOAD_NORM(1.0, 1.0, 1.0)");
        step.Add("DSTEP_MODIFY_POS(%f, %f, 1.0)", wave.base, wave.amplitude);
        break;
    case DeformKind::NORMAL:
        step.Add("DSTEP_LOAD_POS(1.0, 1.0, 1.0)");
        // The function is fixed to noise, so this kind works without a wave function.
        step.Add("DSTEP_NOISE(0.0, 0.0, %f)", wave.frequency);
        step.Add("DSTEP_MODIFY_NORM(0.0, %f, 1.0)", wave.amplitude * NORMAL_AMPLITUDE_SCALE);
        break;
    case DeformKind::BULGE:
        step.Add("DSTEP_LOAD_TC(1.0, 0.0, 0.0)");
        // A speed of 1000 becomes 1.000000. Speeds that differ only beyond the sixth decimal after
        // scaling print alike and so share a shader.
        step.Add("DSTEP_SIN(0.0, %f, %f)", deform.bulgeWidth, deform.bulgeSpeed * BULGE_SPEED_SCALE);
        step.Add("DSTEP_LOAD_NORM(1.0, 1.0, 1.0)");
        step.Add("DSTEP_MODIFY_POS(0.0, %f, 1.0)", deform.bulgeHeight);
        break;
    case DeformKind::MOVE:
        step.AddWave(wave.func, "(%f, 0.0, %f)", wave.phase, wave.frequency);
        step.Add("DSTEP_LOAD_VEC(%f, %f, %f)", vector.x, vector.y, vector.z);
        step.Add("DSTEP_MODIFY_POS(%f, %f, 1.0)", wave.base, wave.amplitude);
        break;
    case DeformKind::ROTGROW:
        step.Add("DSTEP_LOAD_POS(1.0, 1.0, 1.0)");
        step.Add("DSTEP_ROTGROW(%f, %f, %f)", vector.x, vector.y, vector.z);
        step.Add("DSTEP_LOAD_COLOR(1.0, 1.0, 1.0)");
        step.Add("DSTEP_MODIFY_COLOR(-1.0, 1.0, 0.0)");
        break;
    }
    return step;
}

} // namespace

std::string DeformStepsLine(std::span<const deformStage_t> steps) {
    std::string line = "#define DEFORM_STEPS ";
    for (const deformStage_t& deform : steps) {
        StepText step = Translate(deform);
        if (step.sound)
            line += step.text;
        else
            Log::Warn("Ignoring a vertex deform without a wave function or with a number that is not finite");
    }
    return line;
}

// A list whose steps were all left out gets 0 too, like an empty one.
int GetDeformShaderIndex(std::span<const deformStage_t> steps) {
    std::string line = DeformStepsLine(steps);
    if (line == DeformStepsLine({}))
        return 0;
    DeformShaders& shaders = gl_shaderManager.deformShaders;
    if (std::optional<int> index = shaders.Find(line))
        return *index;
    // Only a miss gets here. Add makes GL calls and extends the shared lists, so the wait must
    // come first.
    GLimp_AwaitRenderThread();
    return shaders.Add(line, gl_shaderManager.headers);
}
