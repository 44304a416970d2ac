/*
 * Moves the console a little each frame and decides where a printed line goes. Con_Animate derives
 * the open state from the key catchers, slides the console by its open fraction and eases the
 * scroll position toward the chosen line. Both motions scale with cls.realFrametime, so their
 * speed does not hang on the frame rate.
 */
#include <algorithm>
#include <cmath>

#include "abi/client_state.h"
#include "engine/client/cls.h"
#include "engine/client/console/console.h"
#include "engine/client/console/cvars.h"

namespace {

constexpr std::string_view SKIP_NOTIFY = "[skipnotify]";
/// Lines for the console alone, which cgame never sees.
constexpr std::string_view EXCLUSIVE = "EXCL: ";

/// Returns false when it has just finished closing.
bool Slide() {
    console_t& con = consoleState;
    const bool jump = con_animationType->intValue == 0;
    // At speed 3 and 16 ms this is 0.048 of the full height, so opening takes about 21 frames.
    const float step = con_animationSpeed->floatValue * 0.001f * cls.realFrametime;
    if (con.isOpened) {
        if (con.openFraction <= 1) {
            con.openFraction += step;
            if (con.openFraction > 1 || jump)
                con.openFraction = 1;
        }
        return true;
    }
    // Zero passes as well, so a closed console comes here each frame and returns false again;
    // wasOpen singles out the frame in which it closes.
    if (con.openFraction >= 0) {
        const bool wasOpen = con.openFraction > 0;
        con.openFraction -= step;
        if (con.openFraction <= 0 || jump) {
            con.openFraction = 0;
            // Only as it finishes closing, so that what arrives while it is closed stays marked as new.
            if (wasOpen)
                con.lastReadLineIndex = con.LastLineIndex();
            return false;
        }
    }
    return true;
}

void Scroll() {
    console_t& con = consoleState;
    const auto target = static_cast<float>(con.scrollLineIndex);
    if (con.openFraction <= 0 || con_animationType->intValue == 0) {
        con.scrollPosition = target;
        return;
    }
    const float distance = target - con.scrollPosition;
    // The step grows with the distance: 10 lines away at speed 3 and 16 ms it is 2.4 lines. The
    // floor of 0.5 lets it arrive: at 0.1 lines the step is 0.12, which reaches the target.
    const float step =
        std::max(std::fabs(distance), 0.5f) * 0.005f * con_animationSpeed->floatValue * cls.realFrametime;
    if (step >= std::fabs(distance))
        con.scrollPosition = target;
    else
        con.scrollPosition += std::copysign(step, distance);
}

} // namespace

void Con_Animate() {
    consoleState.isOpened = cls.keyCatchers & KEYCATCH_CONSOLE;
    if (Slide())
        Scroll();
    else
        consoleState.scrollPosition = static_cast<float>(consoleState.scrollLineIndex);
}

ConsoleLineUse Con_PrepareLine(std::string& line) {
    console_t& con = consoleState;
    if (cl_noprint->intValue)
        return ConsoleLineUse::DROP;
    // Tried again with each line until Con_CheckResize succeeds.
    if (!con.initialized) {
        con.lineWidth = -1;
        con.initialized = Con_CheckResize();
    }
    if (cls.glconfig.windowWidth == 0)
        return ConsoleLineUse::DROP;
    // Tested before the key catchers, so the marker is removed even while the console is open. The
    // EXCL prefix below stays in the text.
    if (line.starts_with(SKIP_NOTIFY)) {
        line.erase(0, SKIP_NOTIFY.size());
        return ConsoleLineUse::CONSOLE;
    }
    if (cls.keyCatchers & KEYCATCH_CONSOLE || line.starts_with(EXCLUSIVE))
        return ConsoleLineUse::CONSOLE;
    return ConsoleLineUse::CGAME_TOO;
}
