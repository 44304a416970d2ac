#pragma once

#include <cstdint>

// The render state of a draw, packed into the one word that GL_State takes.

// Blending is off when both factors are 0; otherwise each field has exactly one bit set.
constexpr uint32_t STATE_SRCBLEND_ZERO = 1 << 0;
constexpr uint32_t STATE_SRCBLEND_ONE = 1 << 1;
constexpr uint32_t STATE_SRCBLEND_DST_COLOR = 1 << 2;
constexpr uint32_t STATE_SRCBLEND_ONE_MINUS_DST_COLOR = 1 << 3;
constexpr uint32_t STATE_SRCBLEND_SRC_ALPHA = 1 << 4;
constexpr uint32_t STATE_SRCBLEND_ONE_MINUS_SRC_ALPHA = 1 << 5;
constexpr uint32_t STATE_SRCBLEND_DST_ALPHA = 1 << 6;
constexpr uint32_t STATE_SRCBLEND_ONE_MINUS_DST_ALPHA = 1 << 7;
constexpr uint32_t STATE_SRCBLEND_ALPHA_SATURATE = 1 << 8;
constexpr uint32_t STATE_SRCBLEND_BITS = 0x1ff;

constexpr uint32_t STATE_DSTBLEND_ZERO = 1 << 9;
constexpr uint32_t STATE_DSTBLEND_ONE = 1 << 10;
constexpr uint32_t STATE_DSTBLEND_SRC_COLOR = 1 << 11;
constexpr uint32_t STATE_DSTBLEND_ONE_MINUS_SRC_COLOR = 1 << 12;
constexpr uint32_t STATE_DSTBLEND_SRC_ALPHA = 1 << 13;
constexpr uint32_t STATE_DSTBLEND_ONE_MINUS_SRC_ALPHA = 1 << 14;
constexpr uint32_t STATE_DSTBLEND_DST_ALPHA = 1 << 15;
constexpr uint32_t STATE_DSTBLEND_ONE_MINUS_DST_ALPHA = 1 << 16;
constexpr uint32_t STATE_DSTBLEND_BITS = 0x1fe00;

constexpr uint32_t STATE_BLEND_BITS = STATE_SRCBLEND_BITS | STATE_DSTBLEND_BITS;

constexpr uint32_t STATE_DEPTHMASK_TRUE = 1 << 17;
constexpr uint32_t STATE_POLYMODE_LINE = 1 << 18;
constexpr uint32_t STATE_DEPTHTEST_DISABLE = 1 << 19;

// Anything but exactly one of these means "less or equal".
constexpr uint32_t STATE_DEPTHFUNC_LESS = 1 << 20;
constexpr uint32_t STATE_DEPTHFUNC_EQUAL = 1 << 21;
constexpr uint32_t STATE_DEPTHFUNC_ALWAYS = 1 << 22;
constexpr uint32_t STATE_DEPTHFUNC_BITS = 7 << 20;

// The alpha test is a number, not a set of bits. The programs apply it; GL_State does not.
constexpr uint32_t STATE_ATEST_NONE = 0;
constexpr uint32_t STATE_ATEST_GT_0 = 1 << 23;
constexpr uint32_t STATE_ATEST_LT_128 = 2 << 23;
constexpr uint32_t STATE_ATEST_GE_128 = 3 << 23;
constexpr uint32_t STATE_ATEST_LT_ENT = 4 << 23;
constexpr uint32_t STATE_ATEST_GT_ENT = 5 << 23;
constexpr uint32_t STATE_ATEST_BITS = 7 << 23;

constexpr uint32_t STATE_REDMASK_FALSE = 1 << 26;
constexpr uint32_t STATE_GREENMASK_FALSE = 1 << 27;
constexpr uint32_t STATE_BLUEMASK_FALSE = 1 << 28;
constexpr uint32_t STATE_ALPHAMASK_FALSE = 1 << 29;
constexpr uint32_t STATE_COLORMASK_BITS = 15 << 26;

/// Opaque: no blending, depth tested and written.
constexpr uint32_t STATE_DEFAULT = STATE_DEPTHMASK_TRUE;

/// The side from which a surface is seen. Seen from its front, a triangle winds clockwise.
enum class cullType_t { FRONT_SIDED, TWO_SIDED, BACK_SIDED };
