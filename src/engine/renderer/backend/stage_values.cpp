/*
 * Works out what a stage's colours, texture matrices, images and conditions come to at this
 * moment. The inputs are the time, entity and light in backEnd, so those must be set for the
 * surface before these functions are called. Tess_ComputeColor and Tess_ComputeTexMatrices leave
 * their results in tess, where the stage callbacks read them; the other functions return theirs.
 * Values that a material leaves out fall back to a default given by the caller.
 */
#include "engine/renderer/backend/stage_values.h"

#include <algorithm>
#include <cmath>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/video.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/material/wave.h"
#include "engine/renderer/world/tr_world.h"

namespace {

Vec4 FromBytes(const std::array<uint8_t, 4>& bytes) {
    return Vec4(bytes[0], bytes[1], bytes[2], bytes[3]) / 255.0f;
}

/// Also brings NaN into the range.
float Clamped(float value) {
    // A comparison with NaN is false, so NaN takes the zero branch.
    return value > 0 ? std::min(value, 1.0f) : 0;
}

float Time() {
    return backEnd.refdef.floatTime;
}

/// The colour of the current light, else of the current entity, else white.
Vec4 SourceColor() {
    // A light takes precedence over the entity, and its alpha counts as 1.
    if (const trRefLight_t* light = backEnd.currentLight)
        return {light->color, 1};
    return backEnd.currentEntity ? FromBytes(backEnd.currentEntity->e.shaderRGBA) : Vec4(1);
}

Vec3 ComputeRgb(const shaderStage_t& stage) {
    switch (stage.rgbGen) {
    case colorGen_t::ENTITY: return SourceColor();
    case colorGen_t::ONE_MINUS_ENTITY: return 1.0f - SourceColor();
    // The vertex kind gives 0 here and in ComputeAlpha, whereas kinds that are not listed give 1.
    case colorGen_t::VERTEX: return Vec3(0);
    case colorGen_t::WAVEFORM: return Vec3(EvalWaveWithNoise(stage.rgbWave, Time()));
    case colorGen_t::CONST: return FromBytes(stage.constantColor);
    case colorGen_t::CUSTOM_RGB: return Vec3(RB_EvalExpression(stage.rgbExp, 1));
    case colorGen_t::CUSTOM_CHANNELS: {
        // A channel without an expression keeps the source's value: with a source of (1, 0.2, 0.2)
        // and just a red expression of 0.5, the result is (0.5, 0.2, 0.2).
        const Vec4 source = SourceColor();
        return {RB_EvalExpression(stage.redExp, source.x), RB_EvalExpression(stage.greenExp, source.y),
                RB_EvalExpression(stage.blueExp, source.z)};
    }
    default: return Vec3(1);
    }
}

float ComputeAlpha(const shaderStage_t& stage) {
    switch (stage.alphaGen) {
    case alphaGen_t::ENTITY: return SourceColor().w;
    case alphaGen_t::ONE_MINUS_ENTITY: return 1 - SourceColor().w;
    case alphaGen_t::VERTEX: return 0;
    case alphaGen_t::WAVEFORM: return EvalWave(stage.alphaWave, Time());
    case alphaGen_t::CONST: return FromBytes(stage.constantColor).w;
    case alphaGen_t::CUSTOM: return RB_EvalExpression(stage.alphaExp, 1);
    default: return 1;
    }
}

/// Only the fraction counts, so that the coordinates keep their precision as time grows.
Mat4 Scroll(Vec2 offset) {
    Mat4 step(1);
    // An offset of 3.25 becomes 0.25 and one of -0.25 becomes 0.75, which look the same on a
    // repeating texture.
    step[3] = {glm::fract(offset), 0, 1};
    return step;
}

Mat4 Scale(Vec2 factors) {
    Mat4 step(1);
    step[0][0] = factors.x;
    step[1][1] = factors.y;
    step[2][2] = 0;
    return step;
}

// Matrices are indexed by column first, so s becomes s + x * t, and t becomes t + y * s.
Mat4 Shear(Vec2 amounts) {
    Mat4 step(1);
    step[1][0] = amounts.x;
    step[0][1] = amounts.y;
    return step;
}

Mat4 Rotation(float degrees) {
    const auto radians = static_cast<float>(degrees * (std::numbers::pi / 180));
    // The shear supplies the two sine terms and the next line replaces the diagonal. At 90 degrees
    // (1, 0) goes to (0, 1).
    Mat4 step = Shear(Vec2(-1, 1) * std::sin(radians));
    step[0][0] = step[1][1] = std::cos(radians);
    return step;
}

// Chooses the offset that leaves (0.5, 0.5) in place. For a scale of 2 it is 0.5 * (1 - 2) = -0.5,
// and 0.5 * 2 - 0.5 is 0.5 again. An offset already in the step is overwritten.
Mat4 AboutCenter(Mat4 step) {
    step[3] = {0.5f * (1.0f - Vec2(step[0] + step[1])), 0, 1};
    return step;
}

// The angle is in radians, and t runs 0.25 ahead of s, so the two axes swell out of step. With
// base 0 and amplitude 0.4 the scale stays between 0.9 and 1.1.
Mat4 Turbulence(const waveForm_t& wave) {
    const float angle = wave.frequency * Time() + wave.phase;
    return Scale(1.0f + 0.25f * (wave.base + wave.amplitude * Vec2(std::sin(angle), std::sin(angle + 0.25f))));
}

Mat4 ModifierMatrix(const textureModifier_t& modifier) {
    const auto expressions = [&] {
        return Vec2(RB_EvalExpression(modifier.sExp, 0), RB_EvalExpression(modifier.tExp, 0));
    };
    const trRefEntity_t* entity = backEnd.currentEntity;

    switch (modifier.texModType) {
    case TexModType::NONE: break;
    case TexModType::TRANSFORM: return modifier.matrix;
    case TexModType::TURBULENT: return Turbulence(modifier.wave);
    case TexModType::SCROLL: return Scroll(modifier.scroll * Time());
    case TexModType::SCALE: return Scale(modifier.scale);
    // The reciprocal makes the picture grow with the wave: at 2 the coordinates are halved and the
    // image looks twice as large.
    case TexModType::STRETCH: return AboutCenter(Scale(Vec2(1 / EvalWave(modifier.wave, Time()))));
    case TexModType::ROTATE: return AboutCenter(Rotation(-modifier.rotateSpeed * Time()));
    case TexModType::ENTITY_TRANSLATE: return Scroll(entity ? entity->e.shaderTexCoord * Time() : Vec2(0));
    case TexModType::SCROLL_EXPRESSION: return Scroll(expressions());
    case TexModType::SCALE_EXPRESSION: return Scale(expressions());
    case TexModType::CENTER_SCALE: return AboutCenter(Scale(expressions()));
    case TexModType::SHEAR: return AboutCenter(Shear(expressions()));
    case TexModType::ROTATE_EXPRESSION: return AboutCenter(Rotation(RB_EvalExpression(modifier.rExp, 0)));
    }
    return Mat4(1);
}

} // namespace

float RB_EvalExpression(const expression_t& expression, float defaultValue) {
    // An expression without operations is one the material did not give, and needs no context.
    if (expression.numOps == 0)
        return defaultValue;

    // Without an entity, light or material, the matching fields keep the context's initial values.
    // The overload with three arguments does the evaluation.
    EvalContext context;
    context.time = Time();
    if (const trRefEntity_t* entity = backEnd.currentEntity)
        context.entity = {FromBytes(entity->e.shaderRGBA), entity->e.shaderTime};
    if (backEnd.currentLight)
        context.lightColor = backEnd.currentLight->color;
    if (tess.surfaceShader)
        context.materialName = tess.surfaceShader->name;
    return RB_EvalExpression(expression, defaultValue, context);
}

bool RB_StageIsActive(const shaderStage_t& stage) {
    return RB_EvalExpression(stage.ifExp, 1) != 0;
}

void Tess_ComputeColor(const shaderStage_t& stage) {
    GLimp_LogComment("--- Tess_ComputeColor ---\n");
    const Vec3 rgb = ComputeRgb(stage);
    tess.stageColor = {Clamped(rgb.x), Clamped(rgb.y), Clamped(rgb.z), Clamped(ComputeAlpha(stage))};
}

Mat4 RB_CalcTexMatrix(const textureBundle_t& bundle) {
    Mat4 matrix(1);
    for (const textureModifier_t& modifier : bundle.texMods) {
        // The first NONE ends the list; modifiers after it are ignored.
        if (modifier.texModType == TexModType::NONE)
            break;
        // Multiplying on the right makes later modifiers act earlier: a scale of 2 followed by a
        // scroll of 0.25 takes 0.5 to (0.5 + 0.25) * 2 = 1.5.
        matrix *= ModifierMatrix(modifier);
    }
    return matrix;
}

void Tess_ComputeTexMatrices(const shaderStage_t& stage) {
    GLimp_LogComment("--- Tess_ComputeTexMatrices ---\n");
    for (size_t i = 0; i < NUM_BUNDLES; i++)
        tess.bundleTexMatrices[i] = RB_CalcTexMatrix(stage.bundle[i]);
}

float RB_DeformTime() {
    // With a scene time of 10 and an entity whose shader time is 4, the deforms are at 6.
    return Time() - (backEnd.currentEntity ? backEnd.currentEntity->e.shaderTime : 0);
}

uint8_t RB_EntityAlpha() {
    return backEnd.currentEntity ? backEnd.currentEntity->e.shaderRGBA[3] : UINT8_MAX;
}

uint64_t BindAnimatedImage(int unit, const textureBundle_t& bundle) {
    // Videos are timed by refdef.time and skip the frame arithmetic below.
    if (bundle.isVideoMap)
        return R_BindVideo(unit, bundle.videoMapHandle, backEnd.refdef.time);

    // The frame number is reckoned in 1/1024 frames.
    const int32_t ticks = SaturateCast<int32_t>(Time() * 1024 * bundle.imageAnimationSpeed);
    // At time 2.5 and speed 4 there are 10240 ticks, which is frame 10, and with 3 images that
    // shows image 1. Negative times give frame 0, the saturating cast keeps huge ones from
    // overflowing, and the test for more than one image avoids a remainder by zero.
    const int frame = bundle.numImages > 1 ? std::max(0, ticks >> 10) % bundle.numImages : 0;
    return GL_BindToTMU(unit, bundle.image[frame]);
}

float RB_InverseLightFactor() {
    return backEnd.refdef.rdflags & REFDEF_NOWORLD ? 1 : trWorld.mapInverseLightFactor;
}
