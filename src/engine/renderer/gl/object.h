#pragma once

#include <cstdint>
#include <utility>

namespace GL {

enum class ObjectKind { TEXTURE, BUFFER, FRAMEBUFFER, RENDERBUFFER, VERTEX_ARRAY, QUERY, PROGRAM, SHADER };

/// A new name of any kind but SHADER, which needs its stage.
uint32_t CreateName(ObjectKind kind);

/// Deletes the object and takes it out of the state cache, since GL may hand its name out again.
void DeleteName(ObjectKind kind, uint32_t name);

/// Owns a GL object. It must be created and destroyed by the thread that holds the context.
template <ObjectKind KIND>
class Object {
public:
    Object() = default;

    /// Takes over an existing name, such as the result of glCreateShader.
    explicit Object(uint32_t name) : name_(name) {}

    Object(Object&& other) noexcept : name_(std::exchange(other.name_, 0)) {}

    Object& operator=(Object&& other) noexcept {
        Reset(std::exchange(other.name_, 0));
        return *this;
    }

    ~Object() { Reset(); }

    static Object Create()
        requires(KIND != ObjectKind::SHADER)
    {
        return Object(CreateName(KIND));
    }

    /// The GL name; 0 when empty.
    uint32_t Get() const { return name_; }

    explicit operator bool() const { return name_ != 0; }

    void Reset(uint32_t name = 0) {
        if (name_ != 0)
            DeleteName(KIND, name_);
        name_ = name;
    }

private:
    uint32_t name_ = 0;
};

using Texture = Object<ObjectKind::TEXTURE>;
using Buffer = Object<ObjectKind::BUFFER>;
using Framebuffer = Object<ObjectKind::FRAMEBUFFER>;
using Renderbuffer = Object<ObjectKind::RENDERBUFFER>;
using VertexArray = Object<ObjectKind::VERTEX_ARRAY>;
using Query = Object<ObjectKind::QUERY>;
using Program = Object<ObjectKind::PROGRAM>;
using Shader = Object<ObjectKind::SHADER>;

} // namespace GL
