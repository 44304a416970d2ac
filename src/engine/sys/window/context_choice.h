#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class glProfile_t { COMPATIBILITY = 1, CORE };

/// An OpenGL context that is asked for or known to work.
struct glConfiguration {
    int majorVersion = 0;
    int minorVersion = 0;
    glProfile_t profile = glProfile_t::COMPATIBILITY;
    int colorBits = 0; ///< 24, or 16 for four bits a channel.

    bool operator==(const glConfiguration&) const = default;
};

std::string_view ToString(glProfile_t profile);

/// Such as "24-bit OpenGL 3.2 core".
std::string ToString(const glConfiguration& configuration);

enum class ContextTrial { CREATED, REFUSED, NO_WINDOW };

struct ContextValidation {
    std::optional<glConfiguration> best;    ///< The preferred context, which was the last one tried.
    std::optional<glConfiguration> highest; ///< Only when it was searched for.
    bool noWindow = false;                  ///< The search was cut short.
};

/// Finds the preferred context by trial: 3.2 core, else 2.1 or older; with 24 colour bits, else 16.
ContextValidation ValidateContexts(bool searchHighest, bool coreProfileSupported,
                                   const std::function<ContextTrial(const glConfiguration&)>& attempt);

/// What the user wants instead of the preferred context. Zero, a negative number or an unknown profile: no wish.
struct ContextWishes {
    int majorVersion = 0;
    int minorVersion = 0;
    std::string_view profile; ///< "core" or "compat".
    int colorBits = 0;
};

/// The preferred context with the user's wishes applied, as far as they make sense. Logs what it decides.
glConfiguration ChooseCustomConfiguration(const glConfiguration& best, const ContextWishes& wishes,
                                          bool coreProfileSupported);
