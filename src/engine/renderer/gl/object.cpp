/*
 * Matches each object kind with the GL calls that make and delete its names. Object in the header
 * reaches CreateName through Create and DeleteName through Reset, which its destructor and move
 * assignment also use. Deleting a texture or program first clears it from glState.
 */
#include "engine/renderer/gl/object.h"

#include <algorithm>

#include "engine/renderer/gl/state.h"
#include "engine/sys/window/window.h"

namespace GL {

uint32_t CreateName(ObjectKind kind) {
    GLuint name = 0;
    switch (kind) {
    case ObjectKind::TEXTURE: glGenTextures(1, &name); break;
    case ObjectKind::BUFFER: glGenBuffers(1, &name); break;
    case ObjectKind::FRAMEBUFFER: GL_fboShim.GenFramebuffers(1, &name); break;
    case ObjectKind::RENDERBUFFER: GL_fboShim.GenRenderbuffers(1, &name); break;
    case ObjectKind::VERTEX_ARRAY: glGenVertexArrays(1, &name); break;
    case ObjectKind::QUERY: glGenQueries(1, &name); break;
    case ObjectKind::PROGRAM: name = glCreateProgram(); break;
    // Leaves name at 0, which an Object treats as empty and never deletes.
    case ObjectKind::SHADER: break;
    }
    return name;
}

void DeleteName(ObjectKind kind, uint32_t name) {
    // A context takes its objects with it.
    if (!GLimp_Window())
        return;

    switch (kind) {
    case ObjectKind::TEXTURE:
        // One texture may be cached on several units: deleting 7 turns 7, 3, 7 into 0, 3, 0.
        std::replace(glState.boundTextures.begin(), glState.boundTextures.end(), name, 0u);
        glDeleteTextures(1, &name);
        break;
    case ObjectKind::PROGRAM:
        // GL only marks a program for deletion while it is in use, so it is unbound first.
        if (glState.currentProgram == name)
            GL_BindNullProgram();
        glDeleteProgram(name);
        break;
    case ObjectKind::BUFFER: glDeleteBuffers(1, &name); break;
    case ObjectKind::FRAMEBUFFER: GL_fboShim.DeleteFramebuffers(1, &name); break;
    case ObjectKind::RENDERBUFFER: GL_fboShim.DeleteRenderbuffers(1, &name); break;
    case ObjectKind::VERTEX_ARRAY: glDeleteVertexArrays(1, &name); break;
    case ObjectKind::QUERY: glDeleteQueries(1, &name); break;
    case ObjectKind::SHADER: glDeleteShader(name); break;
    }
}

} // namespace GL
