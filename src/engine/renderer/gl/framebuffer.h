#pragma once

#include <string>
#include <string_view>

#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/object.h"

inline constexpr size_t MAX_FBOS = 64;

/// A framebuffer object. It lives until the renderer shuts down.
struct FBO_t {
    std::string name;
    GL::Framebuffer frameBuffer;
    GL::Renderbuffer depthBuffer; ///< Only where the depth is not a texture.
    int width = 0;
    int height = 0;
};

/// One with nothing attached. Drops on a name of 64 characters, a size that the driver cannot have, or one too many.
FBO_t* R_CreateFBO(std::string_view name, int width, int height);

/// Warns if it is incomplete. What is bound stays bound.
void R_CheckFBO(const FBO_t* fbo);

/// Null is the window.
void R_BindFBO(FBO_t* fbo);
void R_BindNullFBO();

// These attach to the bound framebuffer. A colour attachment that the driver lacks gives a warning instead.

/// `target` is GL_TEXTURE_2D or the face of a cube map.
void R_AttachFBOTexture2D(GLenum target, GLuint texture, int index);
void R_AttachFBOTexture3D(GLuint texture, int index, int layer);
void R_AttachFBOTexturePackedDepthStencil(GLuint texture);

/// Gives the framebuffer, which must be bound, a depth renderbuffer of its own size.
void R_CreateFBODepthBuffer(FBO_t* fbo, GLenum format);

/// Deletes every framebuffer.
void R_DeleteFBOs();

void R_ListFBOs_f();
