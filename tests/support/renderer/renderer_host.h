#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/renderer/exports.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/filesystem/test_file_system.h"
#include "support/renderer/picture.h"

namespace Testing {

/// Runs the real renderer in this process: on a virtual display, with a temporary home path and a hunk. When it goes,
/// it shuts the renderer down, fails the test if GL has reported an error, and gives every cvar, latched ones included,
/// and each variable of the environment that it set back what they had when the host was made. So it does when its
/// start throws.
///
///     Testing::RendererHost host({.files = {{"scripts/wall.shader", text}}, .settings = {{"r_picMip", "1"}}});
class RendererHost {
    /// First, so that it is given back last, after the renderer has gone.
    CvarGuard cvars_;

public:
    static constexpr int WIDTH = 320;
    static constexpr int HEIGHT = 240;

    using Settings = std::map<std::string, std::string>;

    struct Options {
        /// Mounted as one pak.
        std::vector<PakFile> files = {};
        /// Cvars, over the host's own: a small window, programs built on first use, GL errors checked.
        Settings settings = {};
        /// For the driver, such as MESA_GL_VERSION_OVERRIDE, until the host goes. The driver reads some of these only
        /// once in a process, and the renderer keeps the GL configuration that it found first for the life of the
        /// process: a test of a driver so changed runs in its own process (support/own_process.h).
        Settings environment = {};
        /// False leaves the start to the test.
        bool start = true;
        /// What the renderer calls of the engine; null for the host's own, which keeps the last video frame.
        const refimport_t* imports = nullptr;
    };

    RendererHost() : RendererHost(Options{}) {}
    explicit RendererHost(const Options& options);
    ~RendererHost();

    /// Begins a registration, and throws if that fails.
    void Start();

    /// Shuts the renderer down and clears the hunk.
    void Stop(bool destroyWindow);

    /// Changes the settings and restarts: as for a new map, or with `destroyWindow` as "vid_restart" does.
    void Restart(const Settings& settings = {}, bool destroyWindow = false);

    /// Draws one frame on a black window, in which `draw` makes its calls, and returns the picture that is swapped in.
    Picture DrawFrame(const std::function<void()>& draw);

    /// The last frame that the renderer gave to the video recorder, which DrawFrame plays.
    static inline Bytes videoFrame;

    TestFileSystem files;

    /// Everything logged since the host was made. Clearing it hides no GL error from the host.
    LogCapture& Log() { return log_; }

    const refexport_t re;

    /// The window that input was started on; null while input is stopped.
    static inline SDL_Window* inputWindow = nullptr;

private:
    void Set(const Settings& settings);
    /// What the destructor does, and the constructor when the start throws.
    void TearDown();

    LogCapture wholeLog_;
    LogCapture log_;
    /// What the environment held before, for each variable that the host sets; nothing for one that was not set.
    std::map<std::string, std::optional<std::string>> formerEnvironment_;
};

/// A view that fills the host's window, 90 degrees across and as high as the window's shape gives, without grading.
refdef_t WindowView(Vec3 origin, const Axis& axis);

/// The sample map's court from its south-west corner, in the afternoon, as the README shows it: light and shade both
/// fill the host's window.
refdef_t CourtView(Vec4 gradingWeights = {1, 0, 0, 0});

} // namespace Testing
