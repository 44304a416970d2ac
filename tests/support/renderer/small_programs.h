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

/// A vertex stage that covers the whole target with one triangle, drawn with glDrawArrays(GL_TRIANGLES, 0, 3) and no
/// vertex data.
constexpr const char* WHOLE_TARGET_VERTICES = R"(#version 330
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    gl_Position = vec4(4.0 * corner - 1.0, 0.0, 1.0);
}
)";

/// Makes `program` current, sampling `texture` on unit 0 as "u_Map", with its float uniform `name` set to `value`.
inline void UseSampling(GLuint program, GLuint texture, const char* name, float value) {
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(glGetUniformLocation(program, "u_Map"), 0);
    glUniform1f(glGetUniformLocation(program, name), value);
}

/// A square RGBA8 texture of `side` pixels to draw into, bound for drawing with a viewport of its size, an empty vertex
/// array and neither scissor, depth, stencil, blending nor culling. The context must be current.
class SmallTarget {
public:
    explicit SmallTarget(int side) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        glGenVertexArrays(1, &vertices_);
        glBindVertexArray(vertices_);
        glViewport(0, 0, side, side);
        for (GLenum test : {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_BLEND, GL_CULL_FACE})
            glDisable(test);
    }
    ~SmallTarget() {
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteVertexArrays(1, &vertices_);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &texture_);
    }
    SmallTarget(const SmallTarget&) = delete;
    SmallTarget& operator=(const SmallTarget&) = delete;

private:
    GLuint texture_ = 0, framebuffer_ = 0, vertices_ = 0;
};

} // namespace Testing
