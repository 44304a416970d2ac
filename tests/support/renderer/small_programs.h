#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/renderer/gl/api.h"

namespace Testing {

/// A program of the tests' own, linked from one source text per stage, with the least GL: a failed compile or link
/// fails the test with the driver's log. The context must be current.
inline GLuint LinkProgram(const std::vector<std::pair<GLenum, std::string>>& stages) {
    const GLuint program = glCreateProgram();
    std::vector<GLuint> shaders;
    for (const auto& [stage, text] : stages) {
        const GLuint shader = glCreateShader(stage);
        const char* source = text.c_str();
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint done = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &done);
        std::string log(4096, '\0');
        glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
        EXPECT_TRUE(done) << log;
        glAttachShader(program, shader);
        shaders.push_back(shader);
    }
    glLinkProgram(program);
    GLint done = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &done);
    EXPECT_TRUE(done);
    for (GLuint shader : shaders)
        glDeleteShader(shader);
    return program;
}

} // namespace Testing
