/*
 * Settles which OpenGL version, profile and colour depth to use, in two steps. ValidateContexts
 * walks a table of versions from newest to oldest, once per colour depth, and hands each candidate
 * to the caller's trial function, so this code makes no window or context itself.
 * ChooseCustomConfiguration then lays the user's wishes over the preferred result, with
 * ForcedProfile and ForceVersion judging one wish each. Nothing is remembered between calls.
 */
#include "engine/sys/window/context_choice.h"

#include <algorithm>

#include "common/format.h"
#include "common/text.h"
#include "engine/sys/window/log.h"

namespace {

constexpr glProfile_t CORE = glProfile_t::CORE;
constexpr glProfile_t COMPAT = glProfile_t::COMPATIBILITY;

struct ContextVersion {
    int major;
    int minor;
    glProfile_t profile;
    bool stop; ///< Good enough to be the preferred context. The others are tried only to find the highest.
};

// The order matters: the search takes the first accepted row as the highest context and the first
// accepted row with `stop` as the preferred one, so rows must run from newest to oldest.
constexpr ContextVersion CONTEXT_VERSIONS[] = {
    {4, 6, CORE, false},   {4, 5, CORE, false},  {4, 4, CORE, false},  {4, 3, CORE, false},  {4, 2, CORE, false},
    {4, 1, CORE, false},   {4, 0, CORE, false},  {3, 3, CORE, false},  {3, 2, CORE, true},   {3, 1, COMPAT, false},
    {3, 0, COMPAT, false}, {2, 1, COMPAT, true}, {2, 0, COMPAT, true}, {1, 5, COMPAT, true}, {1, 4, COMPAT, true},
    {1, 3, COMPAT, true},  {1, 2, COMPAT, true}, {1, 1, COMPAT, true}, {1, 0, COMPAT, true},
};

// Gives a profile only when the wish differs from `best` and can be met. An equal or unknown wish
// gives none, which leaves the caller with the profile that ForceVersion settled on.
std::optional<glProfile_t> ForcedProfile(glProfile_t best, std::string_view wish, bool coreProfileSupported) {
    if (best == CORE && Str::IsIEqual(wish, "compat")) {
        glconfigLog.Debug("Compatibility profile is forced by r_glProfile");
        return COMPAT;
    }
    if (best == COMPAT && Str::IsIEqual(wish, "core")) {
        if (coreProfileSupported) {
            glconfigLog.Debug("Core profile is forced by r_glProfile");
            return CORE;
        }
        glconfigLog.Debug("Core profile is ignored from r_glProfile");
    }
    return std::nullopt;
}

void ForceVersion(glConfiguration& custom, int major, int minor) {
    if (major == 1) {
        glconfigLog.Warn("OpenGL %d.%d is not supported, trying %d.%d instead", major, minor, custom.majorVersion,
                         custom.minorVersion);
        return;
    }
    if (major == 2 && minor == 0) {
        glconfigLog.Warn("OpenGL 2.0 is not supported, trying 2.1 instead");
        minor = 1;
    }
    glconfigLog.Debug("GL version %d.%d is forced by r_glMajorVersion and r_glMinorVersion", major, minor);
    custom.majorVersion = major;
    custom.minorVersion = minor;
    // OpenGL has a core profile only from 3.2 on, so 2.1 or 3.1 switches to compatibility, while
    // 3.2 or 4.5 keeps the profile that `custom` came with.
    if (major == 2 || (major == 3 && minor < 2))
        custom.profile = COMPAT;
}

} // namespace

std::string_view ToString(glProfile_t profile) {
    return profile == CORE ? "core" : "compatibility";
}

std::string ToString(const glConfiguration& configuration) {
    return Str::Format("%d-bit OpenGL %d.%d %s", configuration.colorBits, configuration.majorVersion,
                       configuration.minorVersion, ToString(configuration.profile));
}

ContextValidation ValidateContexts(bool searchHighest, bool coreProfileSupported,
                                   const std::function<ContextTrial(const glConfiguration&)>& attempt) {
    ContextValidation result;
    for (int colorBits : {24, 16}) {
        for (const ContextVersion& version : CONTEXT_VERSIONS) {
            // Turns false at the first success. If 4.6 is refused and 4.5 works, 4.5 is the
            // highest, 4.4 to 3.3 are skipped, and 3.2 is tried next for `best`.
            const bool searching = searchHighest && !result.highest;
            if ((!searching && !version.stop) || (version.profile == CORE && !coreProfileSupported))
                continue;

            const glConfiguration candidate{version.major, version.minor, version.profile, colorBits};
            const ContextTrial trial = attempt(candidate);
            // Without a window no further candidate can be judged. `highest` may already be set
            // here while `best` is still empty.
            if (trial == ContextTrial::NO_WINDOW) {
                result.noWindow = true;
                return result;
            }
            if (trial == ContextTrial::REFUSED)
                continue;

            if (searching)
                result.highest = candidate;
            if (version.stop) {
                result.best = candidate;
                return result;
            }
        }
    }
    // Reached when no row with `stop` worked at either depth, so `best` is empty even if `highest`
    // was found.
    return result;
}

glConfiguration ChooseCustomConfiguration(const glConfiguration& best, const ContextWishes& wishes,
                                          bool coreProfileSupported) {
    glConfiguration custom = best;
    const std::optional<glProfile_t> forcedProfile = ForcedProfile(best.profile, wishes.profile, coreProfileSupported);
    if (wishes.majorVersion > 0)
        ForceVersion(custom, wishes.majorVersion, std::max(wishes.minorVersion, 0));
    // Applied after ForceVersion, so that a profile wish outranks the profile that the version
    // implied.
    custom.profile = forcedProfile.value_or(custom.profile);

    if (wishes.colorBits > 0 && wishes.colorBits != best.colorBits) {
        glconfigLog.Debug("Color framebuffer bitness %d is forced by r_colorbits", wishes.colorBits);
        custom.colorBits = wishes.colorBits;
    }
    return custom;
}
