/*
 * Answers permission questions from the maker and the flag bits alone, letting the engine and the
 * user through before it tests a flag. Beside that it keeps one running total of bytes, which Keep
 * raises and GiveBack lowers.
 */
#include "engine/core/trust.h"

#include <algorithm>

#include "common/cvar_flags.h"
#include "engine/core/command.h"

namespace Trust {

std::string_view Name(Maker who) {
    switch (who) {
    case Maker::ENGINE: return "engine";
    case Maker::USER: return "user";
    case Maker::SGAME: return "SGame";
    case Maker::CGAME: return "CGame";
    case Maker::MENU: return "Menu";
    case Maker::SYSTEM_INFO: return "system info";
    }
    return "stranger";
}

namespace {
size_t kept = 0;
}

bool Keep(size_t bytes) {
    // Subtracting from the limit cannot wrap, as the total never exceeds it, whereas adding a huge
    // request to the total could.
    if (bytes > MAX_KEPT_BYTES - kept)
        return false;
    kept += bytes;
    return true;
}

void GiveBack(size_t bytes) {
    kept -= std::min(bytes, kept);
}

size_t Kept() {
    return kept;
}

bool MaySetCvar(Maker who, Maker maker, int flags) {
    if (!IsStranger(who) || who == maker)
        return true;
    // System info is decided here, so a cvar that carries only Cvar::GAME stays closed to it.
    if (who == Maker::SYSTEM_INFO)
        return flags & Cvar::SYSTEM_INFO;
    return flags & Cvar::GAME;
}

int OwnCvarFlags(int flags) {
    // The two bits that name nothing are carried, as every caller's flags are.
    constexpr int UNNAMED = 0x400 | 0x2000;
    return flags & (Cvar::ARCHIVE_FLAGS | Cvar::USER_INFO | Cvar::SERVER_INFO | Cvar::SYSTEM_INFO | Cvar::SET_AT_START |
                    Cvar::LEGACY_LATCH | Cvar::READ_ONLY | Cvar::TEMPORARY | Cvar::CHEAT | Cvar::LATCHED | UNNAMED);
}

bool MayAddCvarFlags(Maker who, Maker maker, int flags) {
    if (!IsStranger(who))
        return true;
    // The flags pass only if masking removes nothing: one bit outside the permitted set refuses
    // the whole request, and no flags at all pass.
    return flags == (who == maker ? OwnCvarFlags(flags) : flags & Cvar::ARCHIVE_FLAGS);
}

bool MayReadCvar(Maker who, int flags) {
    return !IsStranger(who) || !(flags & Cvar::SECRET);
}

bool MayRun(Maker who, int commandFlags) {
    if (!IsStranger(who) || (commandFlags & Cmd::FLAG_GAME))
        return true;
    return (who == Maker::MENU && (commandFlags & Cmd::FLAG_MENU)) ||
           (who == Maker::SGAME && (commandFlags & Cmd::FLAG_LEVEL));
}

} // namespace Trust
