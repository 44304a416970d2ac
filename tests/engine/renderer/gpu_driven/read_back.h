#pragma once

#include <cstddef>
#include <vector>

#include "engine/renderer/gl/api.h"

namespace Testing {

/// The `count` records of a GL buffer from record `first`, once the GPU's writes to it are visible. The context must
/// be current.
template <typename T>
std::vector<T> ReadBack(GLuint buffer, size_t first, size_t count) {
    std::vector<T> values(count);
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    glGetBufferSubData(GL_COPY_READ_BUFFER, static_cast<GLintptr>(first * sizeof(T)),
                       static_cast<GLsizeiptr>(count * sizeof(T)), values.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return values;
}

} // namespace Testing
