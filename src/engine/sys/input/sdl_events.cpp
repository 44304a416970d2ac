/*
 * Turns SDL's events into the engine's own once a frame. IN_Frame reads the joystick, reports a
 * change of focus, then drains SDL's queue through HandleEvent, which passes each event to the
 * helper for its type. Input becomes queued events, while window changes are stored in cvars,
 * which UpdateFocus reads at the start of a later frame. The one state carried between events is
 * whether the last was the console key's press.
 */
#include <algorithm>
#include <memory>

#include "common/utf8.h"
#include "engine/core/clock.h"
#include "engine/core/command_buffer.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_cvar.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/events.h"
#include "engine/sys/input/input.h"
#include "engine/sys/input/joystick.h"
#include "engine/sys/input/key_state.h"
#include "engine/sys/input/sdl_keys.h"

namespace {

/// SDL's left, middle, right, X1 and X2 buttons.
constexpr keyNum_t MOUSE_BUTTONS[] = {K_MOUSE1, K_MOUSE3, K_MOUSE2, K_MOUSE4, K_MOUSE5};

// Builds the event from copies of the arguments and hands its ownership to the engine's queue.
template <typename Event, typename... Args>
void Queue(Args... args) {
    Com_QueueEvent(std::make_unique<Event>(args...));
}

// Either form of the key may be listed, its position or its meaning in the layout. Holding Alt
// gives the key back its ordinary role.
bool IsConsoleKey(Keyboard::Key scancode, Keyboard::Key translated) {
    const std::vector<Keyboard::Key>& consoleKeys = Keyboard::GetConsoleKeys();
    const auto listed = [&](Keyboard::Key key) { return std::ranges::find(consoleKeys, key) != consoleKeys.end(); };
    return (listed(scancode) || listed(translated)) && !Keyboard::IsHeld(K_ALT);
}

/// Returns whether the press was the console key's.
bool KeyDown(const SDL_KeyboardEvent& event) {
    const Keyboard::Key scancode = IN_ScancodeKey(event.keysym.scancode);
    const Keyboard::Key translated = IN_TranslateSDLToG3Key(event.keysym, true);
    // The console event replaces the key event, so a binding on that key does not see the press.
    if (IsConsoleKey(scancode, translated)) {
        Queue<Sys::ConsoleKeyEvent>();
        return true;
    }
    // One valid form is enough: a key without a usable SDL key code is still reported by its
    // position.
    if (translated.IsValid() || scancode.IsValid())
        Queue<Sys::KeyEvent>(translated, scancode, true, event.repeat != 0, Sys::Milliseconds());
    return false;
}

void KeyUp(const SDL_KeyboardEvent& event) {
    const Keyboard::Key scancode = IN_ScancodeKey(event.keysym.scancode);
    const Keyboard::Key translated = IN_TranslateSDLToG3Key(event.keysym, false);
    if (translated.IsValid() || scancode.IsValid())
        Queue<Sys::KeyEvent>(scancode, translated, false, false, Sys::Milliseconds());
}

void TextInput(const SDL_TextInputEvent& event) {
    // The length is bounded by SDL's fixed array as well as by the terminating null.
    const std::string_view text(event.text, strnlen(event.text, sizeof(event.text)));
    for (size_t i = 0; i < text.size();) {
        // The minimum keeps a sequence cut off at the end from reaching past the text. The bytes
        // 0xC3 0xA9 have width 2 and give a single event for 0xE9.
        const size_t width = std::min(Str::UTF8Width(text[i]), text.size() - i);
        Queue<Sys::CharEvent>(G_UTF8_CodePoint(text.substr(i, width)));
        i += width;
    }
}

void MouseButton(const SDL_MouseButtonEvent& event, bool down) {
    // SDL counts buttons from 1, hence the shift by one; its right button is 3 and lands on
    // K_MOUSE2.
    if (event.button >= 1 && event.button <= std::size(MOUSE_BUTTONS))
        QueueKeyEvent(MOUSE_BUTTONS[event.button - 1], down);
    else if (event.button > std::size(MOUSE_BUTTONS))
        QueueKeyEvent(keyNum_t(K_AUX1 + (event.button - 6) % 16), down);
}

void MouseWheel(const SDL_MouseWheelEvent& event) {
    const keyNum_t key = event.y > 0 ? K_MWHEELUP : K_MWHEELDOWN;
    QueueKeyEvent(key, true);
    // SDL reports no release for a wheel, so it is queued at once; otherwise the key would stay
    // held.
    QueueKeyEvent(key, false);
}

void WindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_RESIZED:
        // The lookup gives null while no such cvar exists, and the new size is then ignored.
        if (const cvar_t* allowResize = Cvar_FindVar("r_allowResize"); allowResize && allowResize->intValue) {
            Cvar_Set("r_customwidth", std::to_string(event.data1));
            Cvar_Set("r_customheight", std::to_string(event.data2));
            Cvar_Set("r_mode", "-1");
        }
        break;
    case SDL_WINDOWEVENT_MINIMIZED: Cvar_Set("com_minimized", "1"); break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: Cvar_Set("com_minimized", "0"); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Cvar_Set("com_unfocused", "0");
        Cvar_Set("com_minimized", "0");
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST: Cvar_Set("com_unfocused", "1"); break;
    default: break;
    }
}

/// Returns whether it was the console key's press, after which SDL's text for that key is dropped.
bool HandleEvent(const SDL_Event& event, bool drop, bool afterConsoleKey, MouseMode mode) {
    switch (event.type) {
    case SDL_QUIT: Cmd::ExecuteCommand("quit Closed window"); break;
    case SDL_WINDOWEVENT: WindowEvent(event.window); break;
    // A dropped press returns false without looking at the key, so it does not suppress the text
    // that follows.
    case SDL_KEYDOWN: return !drop && KeyDown(event.key);
    case SDL_KEYUP:
        if (!drop)
            KeyUp(event.key);
        break;
    case SDL_TEXTINPUT:
        if (!afterConsoleKey)
            TextInput(event.text);
        break;
    case SDL_MOUSEMOTION:
        if (drop)
            break;
        // Relative mode reports the distance moved, the other modes the pointer's place in the
        // window.
        if (mode == MouseMode::RELATIVE)
            Queue<Sys::MouseEvent>(event.motion.xrel, event.motion.yrel);
        else
            Queue<Sys::MousePosEvent>(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (!drop)
            MouseButton(event.button, event.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_MOUSEWHEEL: MouseWheel(event.wheel); break;
    default: break;
    }
    return false;
}

void UpdateFocus(bool consoleOpen) {
    // An open console counts as lost focus, although the window itself may still have it.
    const bool focus = !consoleOpen && !com_unfocused->intValue && !com_minimized->intValue;
    // Queues an event on a change alone, with in_focus remembering the last state reported.
    if (focus != in_focus) {
        in_focus = focus;
        Queue<Sys::FocusEvent>(focus);
    }
}

} // namespace

void IN_Frame(bool consoleOpen) {
    IN_JoyMove();
    UpdateFocus(consoleOpen);
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    // Read once, so that all events of this frame are dropped or kept alike.
    const bool drop = dropInput;
    bool afterConsoleKey = false;
    // The flag lasts for one event: the console key's press sets it, the text event right after it
    // is skipped, and handling that event clears it again.
    for (SDL_Event event; SDL_PollEvent(&event);)
        afterConsoleKey = HandleEvent(event, drop, afterConsoleKey, IN_MouseMode());
}
