#pragma once

#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "engine/renderer/gl/object.h"
#include "engine/renderer/gl/surface.h"
#include "engine/renderer/gl/vertex_layout.h"

// Vertex and index buffers. They are made on the main thread, and live until the renderer shuts down.

struct VBO_t : VertexLayout {
    std::string name;
    GL::Buffer buffer;
    size_t size = 0;          ///< Bytes.
    uint32_t vertexCount = 0; ///< Of one frame.
    uint32_t frameCount = 0;
};

/// Indexes are 32 bits wide.
struct IBO_t {
    std::string name;
    GL::Buffer buffer;
    size_t size = 0; ///< Bytes.
    uint32_t indexCount = 0;
};

struct trBuffers_t {
    std::deque<VBO_t> vbos;
    std::deque<IBO_t> ibos;

    /// The white unit square that Tess_InstantQuad draws.
    VBO_t* genericVBO = nullptr;
    IBO_t* genericIBO = nullptr;

    VBO_t* lighttileVBO = nullptr; ///< One point for each light tile; null without tiled lighting.
    GL::Buffer dlightUBO;          ///< The scene's lights; empty without real-time lighting.
    GL::Buffer colorGradePBO;

    // For r_speeds, which resets them.
    int vboBinds = 0;
    int iboBinds = 0;
};

extern trBuffers_t trBuffers;

/// `frameCount` matters only to attributes with ATTR_OPTION_HAS_FRAMES.
VBO_t* R_CreateStaticVBO(std::string_view name, std::span<const vertexAttributeSpec_t> specs, uint32_t vertexCount,
                         uint32_t frameCount = 0);

/// Null when there are no indexes.
IBO_t* R_CreateStaticIBO(std::string_view name, std::span<const uint32_t> indexes);
IBO_t* R_CreateStaticIBO2(std::string_view name, std::span<const srfTriangle_t> triangles);

/// These leave the buffer bound and without storage, which a StreamBuffer then gives it.
VBO_t* R_CreateDynamicVBO(std::string_view name, uint32_t vertexCount, const VertexLayout& layout);
IBO_t* R_CreateDynamicIBO(std::string_view name, uint32_t indexCount);

/// Both drop on null.
void R_BindVBO(VBO_t* vbo);
void R_BindIBO(IBO_t* ibo);

void R_BindNullVBO();
void R_BindNullIBO();

/// GL takes an offset into a bound buffer in the guise of a pointer.
inline const void* BufferOffset(size_t bytes) {
    return reinterpret_cast<const void*>(bytes);
}

/// Deletes all of trBuffers.
void R_DeleteBuffers();

void R_ListVBOs_f();
