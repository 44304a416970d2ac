#pragma once

#include <array>
#include <span>

#include "common/bytes.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/vertex_attributes.h"

/// Integer components are read as fractions of their range.
inline constexpr int ATTR_OPTION_NORMALIZE = 1 << 0;
/// There is one set of values for each animation frame, frame after frame.
inline constexpr int ATTR_OPTION_HAS_FRAMES = 1 << 1;

/// The source of one attribute of a static vertex buffer. Floats can be stored as half floats or as normalised
/// shorts; anything else keeps its type.
struct vertexAttributeSpec_t {
    AttributeIndex slot;
    GLenum inputType;
    GLenum outputType;
    const void* data;
    uint32_t components;
    uint32_t sourceStride; ///< Bytes from one vertex to the next; 0 repeats one value.
    int flags = 0;
};

/// Where one attribute lies in a vertex buffer, in bytes.
struct vboAttributeLayout_t {
    uint32_t components = 0;
    GLenum type = 0;
    bool normalized = false;
    uint32_t stride = 0;
    uint32_t offset = 0;
    uint32_t frameStep = 0; ///< From one animation frame to the next; 0 for a constant attribute.
};

struct VertexLayout {
    std::array<vboAttributeLayout_t, ATTR_INDEX_COUNT> attribs;
    AttributeBits attribBits = 0;
};

struct PackedVertices {
    VertexLayout layout;
    Bytes data;
};

/// Interleaves the constant attributes in one block and the others in one block for each frame. Without
/// `halfFloats` those stay floats. An unknown type or conversion is fatal.
PackedVertices R_PackVertices(std::span<const vertexAttributeSpec_t> specs, uint32_t vertexCount, uint32_t frameCount,
                              bool halfFloats);
