/*
 * Reduces a material stage's alpha test and colour generators to plain numbers for the uniforms of
 * the programs.
 */
#include "engine/renderer/glsl/stage_inputs.h"

#include "engine/renderer/gl/state_bits.h"

Cvar::Cvar<bool> r_otBlend("r_otBlend", "Enable Ostrelle blend compatibility, process GT0 as GE128", Cvar::NONE, false);

namespace {

template <typename Generator>
float VertexShare(Generator generator) {
    return generator == Generator::VERTEX ? 1.0f : generator == Generator::ONE_MINUS_VERTEX ? -1.0f : 0.0f;
}

} // namespace

float AlphaThreshold(uint32_t stateBits, uint8_t entityAlpha) {
    // For alpha from 0 to 1, alpha + (1 - a) exceeds 1 just where alpha > a: GE_128 gives 0.5, so
    // 127/255 is discarded and 128/255 kept. keepBelow mirrors this at -1.
    auto keepAbove = [](float alpha) { return 1 - alpha; };
    auto keepBelow = [](float alpha) { return -1 - alpha; };
    switch (stateBits & STATE_ATEST_BITS) {
    case STATE_ATEST_GT_0: return keepAbove(r_otBlend.Get() ? 0.5f : 0);
    case STATE_ATEST_LT_128: return keepBelow(0.5f);
    case STATE_ATEST_GE_128: return keepAbove(0.5f);
    case STATE_ATEST_LT_ENT: return keepBelow(1 - entityAlpha / 255.0f);
    case STATE_ATEST_GT_ENT: return keepAbove(entityAlpha / 255.0f);
    // The threshold 1.5 lifts even alpha 0 above 1, so nothing is discarded.
    default: return keepAbove(-0.5f);
    }
}

Vec4 ColorModulation(colorGen_t colorGen, alphaGen_t alphaGen) {
    return {Vec3(VertexShare(colorGen)), VertexShare(alphaGen)};
}
