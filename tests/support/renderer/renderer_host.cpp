/*
 * Runs the renderer inside a test and reads back what it drew. The constructor prepares display,
 * environment, cvars and hunk before it starts the renderer. DrawFrame requests a video frame,
 * which the host's own imports store in the static videoFrame, and decodes that into a Picture. As
 * videoFrame and inputWindow are static, hosts that overlap would share them. TearDown stops the
 * renderer before it restores the environment.
 */
#include "support/renderer/renderer_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "engine/core/cvar_registry.h"
#include "engine/core/hunk.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/framebuffer.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/state.h"
#include "support/virtual_display.h"

#ifdef __SANITIZE_ADDRESS__
// Keeps the GL driver loaded. What its globals hold after a draw would otherwise pass for a leak.
extern "C" [[gnu::visibility("default")]] int dlclose(void*) noexcept {
    return 0;
}
#endif

namespace Testing {

namespace {

// With a test's own imports instead of these, DrawFrame yields pixels only if they fill videoFrame
// too.
constexpr refimport_t IMPORTS = {
    .IN_Init = [](SDL_Window* window) { RendererHost::inputWindow = window; },
    .IN_Shutdown = [] { RendererHost::inputWindow = nullptr; },
    .CL_VideoRecording = [] { return true; },
    .CL_WriteAVIVideoFrame = [](ByteSpan frame) { RendererHost::videoFrame.assign(frame.begin(), frame.end()); },
};

void ClearWindow() {
    // The GL calls below are made directly, so the render thread must have finished first.
    GLimp_AwaitRenderThread();
    R_BindNullFBO();
    // glClear obeys the scissor box, so a smaller one left by an earlier draw would keep old
    // pixels around it.
    GL_Scissor(0, 0, glConfig.windowWidth, glConfig.windowHeight);
    GL_State(STATE_DEFAULT);
    GL_ClearColor({0, 0, 0, 1});
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

Picture DecodeVideoFrame(const Bytes& frame, int width, int height) {
    Picture picture{width, height, {}};
    picture.pixels.reserve(width * height);
    // The frame begins with the bottom row and Picture with the top one. An empty frame gives a
    // picture that has its size but no pixels.
    for (int y = height - 1; y >= 0 && !frame.empty(); y--) {
        // The division gives the row length with any padding: 230400 bytes over 240 rows make 960,
        // so the top row starts at 239 * 960 = 229440.
        const auto* bgr = reinterpret_cast<const uint8_t*>(frame.data()) + y * (frame.size() / height);
        for (int x = 0; x < width; x++, bgr += 3)
            picture.pixels.push_back({bgr[2], bgr[1], bgr[0]});
    }
    return picture;
}

} // namespace

RendererHost::RendererHost(const Options& options) : re(GetRefAPI(options.imports ? *options.imports : IMPORTS)) {
    UseVirtualDisplay();
    // Comes after UseVirtualDisplay, which sets variables too, so that a test's value wins.
    for (const auto& [name, value] : options.environment) {
        const char* former = getenv(name.c_str());
        formerEnvironment_.try_emplace(name, former ? std::optional<std::string>(former) : std::nullopt);
        setenv(name.c_str(), value.c_str(), true);
    }
    if (!options.files.empty())
        files.Mount(options.files);

    Set({{"r_mode", "-1"},
         {"r_customwidth", std::to_string(WIDTH)},
         {"r_customheight", std::to_string(HEIGHT)},
         {"r_fullscreen", "0"},
         {"r_lazyShaders", "2"},
         {"r_checkGLErrors", "1"}});
    Set(options.settings);
    Hunk_Init();
    if (!options.start)
        return;
    try {
        Start();
    } catch (...) {
        // No destructor follows a constructor that throws.
        TearDown();
        throw;
    }
}

RendererHost::~RendererHost() {
    TearDown();
}

void RendererHost::TearDown() {
    Stop(true);
    Hunk_Shutdown();
    // Read after Stop, whose own GL check can still log an error.
    for (const std::string& line : wholeLog_.Lines()) {
        if (line.find("OpenGL error") != line.npos)
            ADD_FAILURE() << line;
    }
    for (const auto& [name, value] : formerEnvironment_) {
        if (value)
            setenv(name.c_str(), value->c_str(), true);
        else
            unsetenv(name.c_str());
    }
}

void RendererHost::Start() {
    glconfig_t config;
    glconfig2_t config2;
    if (!re.BeginRegistration(config, config2))
        throw std::runtime_error("The renderer did not start:\n" + wholeLog_.Text());
}

void RendererHost::Stop(bool destroyWindow) {
    re.Shutdown(false);
    // Checked before the window is destroyed, as GL can report errors only while its context
    // exists.
    if (glConfig.windowWidth != 0)
        GL_CheckErrors_(__FILE__, __LINE__);
    if (destroyWindow)
        re.Shutdown(true);
    Hunk_Clear();
}

void RendererHost::Restart(const Settings& settings, bool destroyWindow) {
    Stop(destroyWindow);
    Set(settings);
    Start();
}

Picture RendererHost::DrawFrame(const std::function<void()>& draw) {
    re.BeginFrame();
    re.TakeVideoFrame(glConfig.windowWidth, glConfig.windowHeight, false);
    ClearWindow();
    // Otherwise a frame that never arrives would pass off the previous picture as new.
    videoFrame.clear();
    draw();
    re.EndFrame(nullptr, nullptr);
    // videoFrame may be read only once the render thread is done with the frame.
    GLimp_AwaitRenderThread();
    return DecodeVideoFrame(videoFrame, glConfig.windowWidth, glConfig.windowHeight);
}

void RendererHost::Set(const Settings& settings) {
    for (const auto& [name, value] : settings)
        Cvar::SetValue(name, value);
}

refdef_t WindowView(Vec3 origin, const Axis& axis) {
    refdef_t view{};
    view.width = RendererHost::WIDTH;
    view.height = RendererHost::HEIGHT;
    view.fovX = 90;
    // Keeps pixels square: tan(45) * 240 / 320 = 0.75, whose arctangent is 36.87 degrees, so the
    // view is about 73.74 high.
    view.fovY = 2 * glm::degrees(std::atan(std::tan(glm::radians(45.0f)) * view.height / view.width));
    view.viewOrigin = origin;
    view.viewAxis = axis;
    view.gradingWeights = {1, 0, 0, 0};
    return view;
}

refdef_t CourtView(Vec4 gradingWeights) {
    refdef_t view = WindowView({-340, -330, 90}, AnglesToAxis({4, 35, 0}));
    view.gradingWeights = gradingWeights;
    return view;
}

} // namespace Testing
