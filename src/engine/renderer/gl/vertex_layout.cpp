/*
 * Packs the attributes of a static mesh from their separate source arrays into one interleaved
 * buffer. R_PackVertices goes over the specs twice before it copies anything: the first pass
 * settles type and offset while adding up the strides, the second writes in the finished strides
 * and moves the per-frame attributes behind the constant block. CopyVertexAttribute then picks a
 * plain copy or a float conversion for each attribute and run of vertices. The offsets in the
 * layout are thus both what the copying writes by and what the caller gets back.
 */
#include "engine/renderer/gl/vertex_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/errors.h"

namespace {

// Each attribute takes a multiple of this many bytes, so three half floats fill 6 bytes but occupy
// 8.
constexpr size_t ATTRIBUTE_ALIGNMENT = 4;
constexpr size_t BLOCK_ALIGNMENT = 32;
/// The vertices packed at a time: at up to a few dozen bytes a vertex, their sources stay in the first caches.
constexpr size_t VERTICES_IN_RUN = 512;

// Integer division drops the remainder, so an exact multiple stays as it is: 6 to a multiple of 4
// gives 9 / 4 * 4 = 8, and 8 gives 11 / 4 * 4 = 8. `multiple` must not be 0.
size_t RoundUp(size_t size, size_t multiple) {
    return (size + multiple - 1) / multiple * multiple;
}

size_t ComponentSize(GLenum type) {
    switch (type) {
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT: return 2;
    case GL_FLOAT: return 4;
    }
    Sys::Error("VBO ComponentSize: unknown type %d", type);
}

/// The product has the exponent's bias of a half float. The mantissa is cut off, not rounded.
uint16_t ToHalf(float value) {
    // 1.0f has the biased exponent 127. Scaled by 2^-112 it has 15, its bits are 0x07800000, and
    // shifted right by 13 they give 0x3C00, which is 1.0 as a half float. The sign is moved
    // separately, from bit 31 to bit 15. Magnitudes must stay below 65536, as the result has five
    // exponent bits.
    const auto bits = std::bit_cast<uint32_t>(value * 0x1p-112f);
    return static_cast<uint16_t>((bits >> 13 & 0x7FFF) | (bits >> 16 & 0x8000));
}

template <int MAX>
uint16_t ToNormalized(float value) {
    // Nothing is clamped, so the input must lie within -1 to 1 for shorts and 0 to 1 for unsigned
    // shorts. A negative result keeps its two's complement bits in the cast: -1 gives -32767,
    // stored as 0x8001.
    return static_cast<uint16_t>(std::lrint(value * MAX));
}

/// The vertices from `first` to `end`.
template <uint16_t (*CONVERT)(float)>
void ConvertFloats(const vboAttributeLayout_t& layout, const vertexAttributeSpec_t& spec, size_t first, size_t end,
                   std::byte* to) {
    for (size_t vertex = first; vertex < end; vertex++) {
        const auto* from = static_cast<const std::byte*>(spec.data) + vertex * spec.sourceStride;
        for (size_t i = 0; i < spec.components; i++) {
            float value;
            std::memcpy(&value, from + i * sizeof(value), sizeof(value));
            const uint16_t stored = CONVERT(value);
            std::memcpy(to + layout.offset + vertex * layout.stride + i * sizeof(stored), &stored, sizeof(stored));
        }
    }
}

/// The vertices from `first` to `end`.
void CopyVertexAttribute(const vboAttributeLayout_t& layout, const vertexAttributeSpec_t& spec, size_t first,
                         size_t end, std::byte* to) {
    const bool fromFloats = spec.inputType == GL_FLOAT;
    // With equal types the bytes are copied untouched, even for a normalised attribute, since that
    // flag concerns how the stored integers are read later.
    if (spec.inputType == layout.type) {
        const size_t size = spec.components * ComponentSize(layout.type);
        const auto* from = static_cast<const std::byte*>(spec.data);
        for (size_t vertex = first; vertex < end; vertex++)
            std::memcpy(to + layout.offset + vertex * layout.stride, from + vertex * spec.sourceStride, size);
    } else if (fromFloats && layout.type == GL_HALF_FLOAT) {
        ConvertFloats<ToHalf>(layout, spec, first, end, to);
    } else if (fromFloats && layout.normalized && layout.type == GL_SHORT) {
        ConvertFloats<ToNormalized<INT16_MAX>>(layout, spec, first, end, to);
    } else if (fromFloats && layout.normalized && layout.type == GL_UNSIGNED_SHORT) {
        ConvertFloats<ToNormalized<UINT16_MAX>>(layout, spec, first, end, to);
    } else {
        Sys::Error("Unsupported GL type conversion (%d to %d)", spec.inputType, layout.type);
    }
}

} // namespace

PackedVertices R_PackVertices(std::span<const vertexAttributeSpec_t> specs, uint32_t vertexCount, uint32_t frameCount,
                              bool halfFloats) {
    PackedVertices packed;
    uint32_t constantStride = 0;
    uint32_t frameStride = 0;
    for (const vertexAttributeSpec_t& spec : specs) {
        // The running stride serves as the offset of the next attribute. Three half floats
        // followed by two get the offsets 0 and 8 and bring the stride to 12.
        uint32_t& stride = spec.flags & ATTR_OPTION_HAS_FRAMES ? frameStride : constantStride;
        const GLenum type = spec.outputType == GL_HALF_FLOAT && !halfFloats ? GL_FLOAT : spec.outputType;
        packed.layout.attribBits |= 1u << spec.slot;
        packed.layout.attribs[spec.slot] = {.components = spec.components,
                                            .type = type,
                                            .normalized = (spec.flags & ATTR_OPTION_NORMALIZE) != 0,
                                            .offset = stride};
        stride += static_cast<uint32_t>(RoundUp(spec.components * ComponentSize(type), ATTRIBUTE_ALIGNMENT));
    }

    // The padding lets the frames begin at a multiple of 32 within the buffer: a stride of 12 with
    // 3 vertices needs 36 bytes and takes 64.
    const size_t constantSize = RoundUp(size_t{constantStride} * vertexCount, BLOCK_ALIGNMENT);
    const size_t frameVertices = size_t{vertexCount} * frameCount;
    packed.data.resize(constantSize + frameStride * frameVertices);

    // A second pass is needed because a stride is complete only when every attribute has been
    // added to it. Until here the offsets of the per-frame attributes count from the start of
    // their own block.
    for (const vertexAttributeSpec_t& spec : specs) {
        vboAttributeLayout_t& layout = packed.layout.attribs[spec.slot];
        layout.stride = spec.flags & ATTR_OPTION_HAS_FRAMES ? frameStride : constantStride;
        if (spec.flags & ATTR_OPTION_HAS_FRAMES) {
            layout.offset += static_cast<uint32_t>(constantSize);
            layout.frameStep = frameStride * vertexCount;
        }
    }

    // A run of vertices at a time, every attribute in turn, so that the run's sources are still in the cache for the
    // attributes after the first however large the buffer is.
    const size_t longest = std::max<size_t>(vertexCount, frameVertices);
    // Per-frame attributes number their vertices straight through all frames, in the source as in
    // the buffer. With 700 vertices and 2 frames the runs start at 0, 512 and 1024; a constant
    // attribute ends with the second run, at 700, while the others go on to 1400.
    for (size_t first = 0; first < longest; first += VERTICES_IN_RUN) {
        for (const vertexAttributeSpec_t& spec : specs) {
            const size_t count = spec.flags & ATTR_OPTION_HAS_FRAMES ? frameVertices : vertexCount;
            if (first < count) {
                CopyVertexAttribute(packed.layout.attribs[spec.slot], spec, first,
                                    std::min(first + VERTICES_IN_RUN, count), packed.data.data());
            }
        }
    }
    return packed;
}
