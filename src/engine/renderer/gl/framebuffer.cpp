/*
 * Creates, binds, equips, checks and deletes framebuffer objects. One deque owns them all and
 * callers hold plain pointers into it. GLimp_InitExtensions has to run first, since it sets both
 * GL_fboShim and the limits tested here. glState.currentFBO remembers what is bound so that
 * repeated binds cost no GL call. The attach functions act on whatever is bound, so a caller
 * creates, binds, attaches and then checks.
 */
#include "engine/renderer/gl/framebuffer.h"

#include <deque>

#include "common/errors.h"
#include "common/limits.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"

namespace {

constexpr struct {
    GLenum status;
    std::string_view text;
} FAULTS[] = {
    {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "Framebuffer incomplete attachment"},
    {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "Framebuffer incomplete, missing attachment"},
    {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, "Framebuffer incomplete, attached images must have same dimensions"},
    {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT, "Framebuffer incomplete, attached images must have same format"},
    {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, "Framebuffer incomplete, missing draw buffer"},
    {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER, "Framebuffer incomplete, missing read buffer"},
    {GL_FRAMEBUFFER_UNSUPPORTED, "Unsupported framebuffer format"},
};

// A deque does not move its elements when it grows at the end, so the pointers from R_CreateFBO
// stay valid until R_DeleteFBOs. A vector would break them.
std::deque<FBO_t> fbos;

std::string DescribeFault(GLenum status) {
    for (const auto& fault : FAULTS) {
        if (fault.status == status)
            return std::string(fault.text);
    }
    return Str::Format("unknown error 0x%X", status);
}

bool CheckAttachmentIndex(int index, std::string_view caller) {
    // With 8 colour attachments, index 7 passes and 8 is refused.
    const bool valid = index >= 0 && index < glConfig2.maxColorAttachments;
    if (!valid)
        Log::Warn("%s: invalid attachment index %i", caller, index);
    return valid;
}

} // namespace

FBO_t* R_CreateFBO(std::string_view name, int width, int height) {
    // All checks come before the GL object is created, so a refused request leaves nothing behind.
    if (name.size() >= MAX_GPATH)
        Sys::Drop("R_CreateFBO: \"%s\" is too long", name);
    if (width < 1 || width > glConfig2.maxRenderbufferSize)
        Sys::Drop("R_CreateFBO: bad width %i", width);
    if (height < 1 || height > glConfig2.maxRenderbufferSize)
        Sys::Drop("R_CreateFBO: bad height %i", height);
    // The 64th framebuffer still fits; the 65th drops.
    if (fbos.size() == MAX_FBOS)
        Sys::Drop("R_CreateFBO: MAX_FBOS hit");

    fbos.push_back({std::string(name), GL::Framebuffer::Create(), {}, width, height});
    return &fbos.back();
}

void R_CheckFBO(const FBO_t* fbo) {
    GLint bound = 0;
    // Asks GL itself and puts the same binding back afterwards, so glState.currentFBO stays true
    // without being touched.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    GL_fboShim.BindFramebuffer(GL_FRAMEBUFFER, fbo->frameBuffer.Get());
    const GLenum status = GL_fboShim.CheckFramebufferStatus(GL_FRAMEBUFFER);
    GL_fboShim.BindFramebuffer(GL_FRAMEBUFFER, bound);

    if (status != GL_FRAMEBUFFER_COMPLETE)
        Log::Warn("R_CheckFBO: (%s) %s", fbo->name, DescribeFault(status));
}

void R_BindFBO(FBO_t* fbo) {
    if (!fbo) {
        R_BindNullFBO();
        return;
    }
    GLimp_LogComment("--- R_BindFBO( %s ) ---\n", fbo->name);
    // The exchange stores the new pointer and returns the old one, so GL is called only on a
    // change. Binding a framebuffer past these functions without restoring it would make this test
    // skip a bind that is needed.
    if (std::exchange(glState.currentFBO, fbo) != fbo)
        GL_fboShim.BindFramebuffer(GL_FRAMEBUFFER, fbo->frameBuffer.Get());
}

void R_BindNullFBO() {
    GLimp_LogComment("--- R_BindNullFBO ---\n");
    if (std::exchange(glState.currentFBO, nullptr)) {
        GL_fboShim.BindFramebuffer(GL_FRAMEBUFFER, 0);
        // R_BindFBO leaves the renderbuffer binding alone; only the return to the window clears
        // it.
        GL_fboShim.BindRenderbuffer(GL_RENDERBUFFER, 0);
    }
}

void R_AttachFBOTexture2D(GLenum target, GLuint texture, int index) {
    // The six face enums are consecutive, from POSITIVE_X to NEGATIVE_Z, so a range test covers
    // them.
    const bool face = target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
    if (target != GL_TEXTURE_2D && !face) {
        Log::Warn("R_AttachFBOTexture2D: invalid target %i", target);
        return;
    }
    if (CheckAttachmentIndex(index, "R_AttachFBOTexture2D"))
        GL_fboShim.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + index, target, texture, 0);
}

void R_AttachFBOTexture3D(GLuint texture, int index, int layer) {
    if (CheckAttachmentIndex(index, "R_AttachFBOTexture3D"))
        glFramebufferTexture3D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + index, GL_TEXTURE_3D, texture, 0, layer);
}

void R_AttachFBOTexturePackedDepthStencil(GLuint texture) {
    // Attaching the texture at both points avoids GL_DEPTH_STENCIL_ATTACHMENT, which
    // EXT_framebuffer_object does not have.
    for (GLenum attachment : {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT})
        GL_fboShim.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
}

void R_CreateFBODepthBuffer(FBO_t* fbo, GLenum format) {
    // A second call reuses the renderbuffer and only gives it new storage.
    if (!fbo->depthBuffer)
        fbo->depthBuffer = GL::Renderbuffer::Create();
    // The storage call works on the bound renderbuffer, so this has to precede it. The binding is
    // left in place afterwards.
    GL_fboShim.BindRenderbuffer(GL_RENDERBUFFER, fbo->depthBuffer.Get());
    GL_fboShim.RenderbufferStorage(GL_RENDERBUFFER, format, fbo->width, fbo->height);
    GL_fboShim.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fbo->depthBuffer.Get());
    GL_CheckErrors();
}

void R_DeleteFBOs() {
    // Unbinding first keeps glState.currentFBO from pointing at a destroyed element. Pointers that
    // callers still hold become invalid with the next line.
    R_BindNullFBO();
    fbos.clear();
}

void R_ListFBOs_f() {
    Log::Logger log = Log::defaultLogger.WithoutSuppression();
    log.Notice("             size       name");
    log.Notice("----------------------------------------------------------");
    for (size_t i = 0; i < fbos.size(); i++)
        log.Notice("  %4i: %4i %4i %s", i, fbos[i].width, fbos[i].height, fbos[i].name);
    log.Notice(" %i FBOs", fbos.size());
}
