/*
 * Decides which faulty or slow driver features to avoid, by matching the user's settings against
 * the detected vendors and the GL strings. GLimp_SetDriverEnvironment acts through environment
 * variables and has to come before the driver loads. The remaining functions that look at a driver
 * or chip read glConfig and glConfig2, so they are of use only once a context has been identified.
 * Those named GLimp_Allow with a `wanted` argument can turn a wish down but never turn a feature
 * on.
 */
#include "engine/renderer/gl/workarounds.h"

#include <cstdlib>

#include "common/text.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/setting_types.h"
#include "engine/sys/window/log.h"

namespace {

// A boolean setting that is on by default and latched until GL starts, so changing it in a running
// game has no effect before the next start of the renderer.
class Workaround : public Latched<BoolCvar, LatchPoint::GL_START> {
public:
    Workaround(std::string_view name, std::string_view description) : Latched(name, description, ::Cvar::NONE, true) {}
};

// The first two change nothing, but configuration files name them.
Workaround adrenalinBindless("workaround.glDriver.amd.adrenalin.disableBindlessTexture",
                             "Disable ARB_bindless_texture on AMD Adrenalin driver");
Workaround oglpBindless("workaround.glDriver.amd.oglp.disableBindlessTexture",
                        "Disable ARB_bindless_texture on AMD OGLP driver");
Workaround rv300Rgba16Blend("workaround.glDriver.mesa.ati.rv300.disableRgba16Blend",
                            "Disable misdetected RGBA16 on Mesa driver on RV300 hardware");
Workaround rv300FloatVertex("workaround.glDriver.mesa.ati.rv300.useFloatVertex",
                            "Use float vertex instead of supported-but-slower half-float vertex "
                            "on Mesa driver on ATI RV300 hardware");
Workaround rv600HyperZ("workaround.glDriver.mesa.ati.rv600.disableHyperZ",
                       "Disable Hyper-Z on Mesa driver on RV600 hardware");
Workaround vc4FloatVertex("workaround.glDriver.mesa.broadcom.vc4.useFloatVertex",
                          "Use float vertex instead of supported-but-slower half-float vertex "
                          "on Mesa driver on Broadcom VC4 hardware");
Workaround forceS3tc("workaround.glDriver.mesa.forceS3tc",
                     "Enable S3TC on Mesa even when libtxc-dxtn is not available");
Workaround gma3FragmentShader("workaround.glDriver.mesa.intel.gma3.forceFragmentShader",
                              "Force fragment shader on Intel GMA Gen 3 hardware");
Workaround gma3OcclusionQuery("workaround.glDriver.mesa.intel.gma3.stubOcclusionQuery",
                              "stub out occlusion query on Intel GMA Gen 3 hardware");
Workaround mesa24Bindless("workaround.glDriver.mesa.v241.disableBindlessTexture",
                          "Disable ARB_bindless_texture on Mesa 24.1 driver");
Workaround nvidia340Gather("workaround.glDriver.nvidia.v340.disableTextureGather",
                           "Disable ARB_texture_gather on Nvidia 340 driver");
Workaround useExtFbo("workaround.glExtension.missingArbFbo.useExtFbo",
                     "Use EXT_framebuffer_object and EXT_framebuffer_blit "
                     "when ARB_framebuffer_object is not available");
Workaround intelProvokingVertex("workaround.glHardware.intel.useFirstProvokinVertex",
                                "Use first provoking vertex on Intel hardware supporting ARB_provoking_vertex");

// Looked for anywhere in the renderer string, so text before or after the chip name does not
// matter.
constexpr std::string_view R600_CHIPS[] = {"AMD R600", "AMD RV610", "AMD RV630", "AMD RV620", "AMD RV635", "AMD RV670"};
/// The ATI R300-family chips, named after "ATI " in the renderer string.
constexpr std::string_view codenames[] = {"R300", "R350", "R360", "RV350", "RV360", "RV370", "RV380"};
constexpr int R300_ALU_INSTRUCTIONS = 64;

/// Prefixes, so 24.1.1 covers 24.1.10 as well.
constexpr std::string_view BROKEN_BINDLESS_RELEASES[] = {"Mesa 24.1.0", "Mesa 24.1.1", "Mesa 24.1.2", "Mesa 24.1.3",
                                                         "Mesa 24.1.4", "Mesa 24.1.5", "Mesa 24.1.6", "Mesa 24.2.0"};

// Letter case is ignored.
bool Mentions(std::string_view text, std::string_view part) {
    return G_stristr(text, part) != text.npos;
}

// Both parts must match: the same hardware under another vendor's driver is left alone.
bool IsMesaOn(glHardwareVendor_t hardware) {
    return glConfig2.driverVendor == glDriverVendor_t::MESA && glConfig2.hardwareVendor == hardware;
}

/// The name of the chip if half floats are slow on it, else nothing.
std::string_view SlowHalfFloatChip() {
    // The result may be a view into this very string, so it stays valid only as long as
    // glConfig.glRenderer is not rewritten.
    const std::string_view renderer = glConfig.glRenderer;
    // The trailing space demands a whole word: "VC4 V3D 2.1" matches, a longer name that merely
    // begins with VC4 does not.
    if (vc4FloatVertex.Get() && IsMesaOn(glHardwareVendor_t::BROADCOM) && renderer.starts_with("VC4 "))
        return "Broadcom VC4";

    if (rv300FloatVertex.Get() && IsMesaOn(glHardwareVendor_t::ATI)) {
        constexpr std::string_view ATI = "ATI ";
        for (std::string_view codename : codenames) {
            // "ATI RV370" passes both tests, and the 4 + 5 characters returned are the chip name
            // for the log without anything that follows it.
            if (renderer.starts_with(ATI) && renderer.substr(ATI.size()).starts_with(codename))
                return renderer.substr(0, ATI.size() + codename.size());
        }
        // Catches chips of the family whose renderer string carries none of the listed names, by
        // their hardware class and instruction limit. It must come after the loop, which can give
        // the exact name.
        if (glConfig.hardwareClass == glHardwareClass_t::R300 && glConfig2.maxAluInstructions == R300_ALU_INSTRUCTIONS)
            return "unknown ATI RV3xx";
    }
    return {};
}

} // namespace

// Each variable is written only if its workaround is on, and then replaces a value that the user's
// environment already had.
void GLimp_SetDriverEnvironment() {
    if (forceS3tc.Get())
        setenv("force_s3tc_enable", "true", true);
    if (gma3FragmentShader.Get())
        setenv("fragment_shader", "true", true);
    if (gma3OcclusionQuery.Get())
        setenv("stub_occlusion_query", "true", true);
}

bool IsSdlVideoRestartNeeded() {
    // A variable that is already set ends the matter, whatever its value. That respects a choice
    // made by the user, and it also stops the restart from repeating: the second pass finds the
    // "false" written below and goes on.
    if (!rv600HyperZ.Get() || std::getenv("R600_HYPERZ") || !IsMesaOn(glHardwareVendor_t::ATI))
        return false;

    for (std::string_view chip : R600_CHIPS) {
        if (Mentions(glConfig.glRenderer, chip)) {
            glconfigLog.Warn("Found buggy Mesa driver with %s card, disabling Hyper-Z.", chip);
            // Must be set before true is returned, since the caller reacts by stopping SDL's
            // video, and the driver reads the variable when it is loaded again.
            setenv("R600_HYPERZ", "false", true);
            return true;
        }
    }
    return false;
}

bool GLimp_AllowTextureGather(bool wanted) {
    // The space and the dot fence in the number: "3.3.0 NVIDIA 340.108" matches, while a 390
    // driver does not.
    if (nvidia340Gather.Get() && glConfig2.driverVendor == glDriverVendor_t::NVIDIA &&
        Mentions(glConfig.glVersion, " NVIDIA 340.")) {
        glconfigLog.Warn("Found buggy Nvidia 340 driver, disabling ARB_texture_gather. ");
        return false;
    }
    return wanted;
}

bool GLimp_AllowHalfFloatVertex(bool wanted) {
    const std::string_view chip = SlowHalfFloatChip();
    // When the feature is not wanted anyway, nothing is logged, as nothing is being disabled.
    if (!wanted || chip.empty())
        return wanted;

    glconfigLog.Notice(
        "Found slow Mesa half-float vertex implementation with %s hardware, disabling ARB_half_float_vertex.", chip);
    return false;
}

bool GLimp_AllowBindlessTexture(bool wanted) {
    // From here on `wanted` is known to be true, so the final return of true hands it back
    // unchanged.
    if (!wanted || !mesa24Bindless.Get() || glConfig2.driverVendor != glDriverVendor_t::MESA)
        return wanted;

    for (std::string_view release : BROKEN_BINDLESS_RELEASES) {
        // "4.6 (Core Profile) Mesa 24.1.3" matches the fourth entry; Mesa 24.1.7 matches none and
        // keeps the feature.
        if (Mentions(glConfig.glVersion, release)) {
            glconfigLog.Notice("^1Found buggy %s driver, disabling ARB_bindless_texture.", release);
            return false;
        }
    }
    return true;
}

bool GLimp_Rgba16BlendIsMisdetected() {
    return rv300Rgba16Blend.Get() && glConfig.hardwareClass == glHardwareClass_t::R300;
}

// Goes by the hardware, whichever driver runs it, and does not look at whether the extension is
// present.
bool GLimp_WantFirstProvokingVertex() {
    return intelProvokingVertex.Get() && glConfig2.hardwareVendor == glHardwareVendor_t::INTEL;
}

// Reports the setting alone. No driver is examined, so whether the ARB extension is missing is for
// the caller to find out.
bool GLimp_AllowExtFramebuffers() {
    return useExtFbo.Get();
}
