/*
 * Feeds hand-made SDL events to the engine's input code and checks which engine events come out,
 * after a table check of the key translation by itself. The fixture brings up SDL video, a window
 * and the input code, and takes them down in reverse. A test queues SDL events with the Push
 * helpers, runs an input frame and compares the drained engine queue as a list of short strings,
 * so order and count matter as much as content. The key states, dropInput and in_focus are
 * globals, which is why the fixture saves and restores them around a test.
 */
#include <SDL.h>
#include <gmock/gmock.h>

#include <cstdlib>
#include <utility>

#include "common/scope_exit.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/events.h"
#include "engine/sys/input/input.h"
#include "engine/sys/input/key_names.h"
#include "engine/sys/input/sdl_keys.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"

using Keyboard::Key;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

Key Keynum(int id) {
    return Key::FromKeynum(id);
}

// Letters lose their case, as 'a' and 'A' give the same key, while 0xE9 stays the character it is.
// The keypad maps to its meaning without num lock, so keypad 0 is K_KP_INS. The last four codes,
// among them the control code 31 and the private use code point 0xE000, must give the empty Key().
TEST(SdlKeys, TranslateCodesToCharactersOrKeyNumbers) {
    for (auto [code, key] : {
             std::pair{SDL_Keycode('a'), Key::FromCharacter('a')},
             {SDL_Keycode('A'), Key::FromCharacter('a')},
             {SDL_Keycode(0xE9), Key::FromCharacter(0xE9)},
             {SDLK_SPACE, Key::FromCharacter(' ')},
             {SDLK_DELETE, Keynum(K_DEL)},
             {SDLK_BACKSPACE, Keynum(K_BACKSPACE)},
             {SDLK_RETURN, Keynum(K_ENTER)},
             {SDLK_F13, Keynum(157)},
             {SDLK_KP_0, Keynum(K_KP_INS)},
             {SDLK_KP_PERIOD, Keynum(K_KP_DEL)},
             {SDLK_RGUI, Keynum(K_COMMAND)},
             {SDLK_RALT, Keynum(K_ALT)},
             {SDLK_APPLICATION, Keynum(K_COMPOSE)},
             {SDLK_PRINTSCREEN, Keynum(K_PRINT)},
             {SDLK_KP_EQUALS, Key()},
             {SDL_Keycode(31), Key()},
             {SDL_Keycode(0xE000), Key()},
             {SDL_Keycode(0x10FFFF), Key()},
         }) {
        SDL_Keysym keysym{};
        // The scancode stays 0, so the result rests on the key code alone.
        keysym.sym = code;
        EXPECT_EQ(IN_TranslateSDLToG3Key(keysym, true), key) << code;
    }
}

/// Video up on SDL's dummy driver, with one window and an empty queue.
class SdlInput : public testing::Test {
protected:
    void SetUp() override {
        // SDL picks its video driver when the subsystem starts, so this must come before
        // SDL_InitSubSystem.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("input", 0, 0, 64, 48, 0);
        ASSERT_TRUE(window_) << SDL_GetError();
        Com_RegisterFrameCvars();
        IN_Init(window_);
        // Throws away what start-up may have left in the engine's queue, so that a test sees only
        // what follows.
        Drain();
    }
    void TearDown() override {
        // Input goes down while its window still exists, and the window goes before the video
        // subsystem that made it.
        IN_Shutdown();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // Set back after IN_Shutdown, so that nothing the test or the shutdown did to the switches
        // survives. The old values were taken when the fixture was constructed, before SetUp.
        dropInput = wasDropping_;
        in_focus = hadFocus_;
    }

    /// The input's switches: off for the test, and as they were after it.
    const bool wasDropping_ = std::exchange(dropInput, false), hadFocus_ = std::exchange(in_focus, false);

    Testing::CvarGuard cvars_;
    /// No key held or bound during the test, and the keys as they were after it.
    const ScopedValue<decltype(keys)> keyStates_{keys, decltype(keys)()};

    // SDL_PushEvent copies the event, so a local is enough. Nothing reaches the engine's queue
    // until the next IN_Frame.
    static void PushKey(Uint32 type, SDL_Scancode scancode, SDL_Keycode code, bool repeat = false) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = code;
        event.key.repeat = repeat;
        SDL_PushEvent(&event);
    }
    static void PushText(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // Text longer than the event's fixed array is cut, and the result is zero-terminated
        // either way.
        SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
        SDL_PushEvent(&event);
    }
    static void PushButton(Uint8 button) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = button;
        SDL_PushEvent(&event);
    }
    static void PushWheel(int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        // With x fixed at 1, a y of 0 still makes an event that holds some movement.
        event.wheel.x = 1;
        event.wheel.y = y;
        SDL_PushEvent(&event);
    }

    /// The queued events, one line each.
    static std::vector<std::string> Drain() {
        std::vector<std::string> lines;
        // Ends when the queue gives null. The pointer owns the event, which is freed once it has
        // been described.
        while (const std::unique_ptr<Sys::EventBase> event = Com_TakeEvent())
            lines.push_back(Describe(*event));
        return lines;
    }
    static std::vector<std::string> Frame() {
        IN_Frame(false);
        return Drain();
    }

private:
    static std::string Describe(const Sys::EventBase& event) {
        using Keyboard::KeyToString;
        switch (event.type) {
        case Sys::EventType::CONSOLE_KEY: return "console";
        case Sys::EventType::KEY: {
            const auto& key = event.As<Sys::KeyEvent>();
            // Shows the first two key ids in the order the event holds them, which is what the
            // press and release tests compare. An id without a key prints as <INVALID KEY>.
            return Str::Format("%s %s %s%s", key.down ? "down" : "up", KeyToString(key.keyIds[0]),
                               KeyToString(key.keyIds[1]), key.repeat ? " repeat" : "");
        }
        case Sys::EventType::CHAR: return Str::Format("char %d", event.As<Sys::CharEvent>().ch);
        case Sys::EventType::MOUSE: return "motion";
        case Sys::EventType::MOUSE_POS: return "position";
        case Sys::EventType::FOCUS: return Str::Format("focus %d", event.As<Sys::FocusEvent>().focus);
        default: return "other";
        }
    }

    SDL_Window* window_ = nullptr;
};

// The fourth push has a key code with no translation, so its first id is invalid and the second
// comes from the scancode, 103 or 0x67. The fifth has neither a translation nor a scancode and
// makes no event, hence four lines from five pushes.
TEST_F(SdlInput, ListTheTranslatedKeyFirstOnAPressAndLastOnARelease) {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q, 'a');
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q, 'a', true);
    PushKey(SDL_KEYUP, SDL_SCANCODE_Q, 'a');
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_KP_EQUALS, SDLK_KP_EQUALS);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_UNKNOWN, SDLK_KP_EQUALS);
    EXPECT_THAT(Frame(), ElementsAre("down char:a hw:q", "down char:a hw:q repeat", "up hw:q char:a",
                                     "down <INVALID KEY> 0x67"));
}

TEST_F(SdlInput, TurnTheConsoleKeyIntoItsOwnEventAndDropItsText) {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_GRAVE, '`');
    PushText("`");
    // Two characters in one text event: 'b' is 98, and the UTF-8 pair C3 A9 decodes to 233. Both
    // arrive, so only the text that follows the console key directly is dropped.
    PushText("b\xC3\xA9");
    PushKey(SDL_KEYUP, SDL_SCANCODE_GRAVE, '`');
    EXPECT_THAT(Frame(), ElementsAre("console", "char 98", "char 233", "up hw:` char:`"));

    // With Alt held the same key is an ordinary one and its text, character 96, comes through. The
    // state is set directly, which avoids an extra event for Alt itself; keyStates_ undoes it.
    keys[Keynum(K_ALT)].down = true;
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_GRAVE, '`');
    PushText("`");
    EXPECT_THAT(Frame(), ElementsAre("down char:` hw:`", "char 96"));
}

// SDL numbers the middle button 2 and the right one 3, so these two swap on their way to MOUSE3
// and MOUSE2. Buttons 6 to 21 span AUX1 to AUX16, and 22 starts again at AUX1. A wheel step
// becomes a press and a release at once.
TEST_F(SdlInput, MapMouseButtonsAndTheWheel) {
    for (Uint8 button : {1, 2, 3, 6, 21, 22})
        PushButton(button);
    PushWheel(1);
    PushWheel(0);
    EXPECT_THAT(Frame(),
                ElementsAre("down MOUSE1 <INVALID KEY>", "down MOUSE3 <INVALID KEY>", "down MOUSE2 <INVALID KEY>",
                            "down AUX1 <INVALID KEY>", "down AUX16 <INVALID KEY>", "down AUX1 <INVALID KEY>",
                            "down MWHEELUP <INVALID KEY>", "up MWHEELUP <INVALID KEY>", "down MWHEELDOWN <INVALID KEY>",
                            "up MWHEELDOWN <INVALID KEY>"));
}

TEST_F(SdlInput, DropKeysButtonsAndMotionButNotTextOrTheWheel) {
    dropInput = true;
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, 'a');
    PushKey(SDL_KEYUP, SDL_SCANCODE_A, 'a');
    PushButton(1);
    // SDL_PushEvent is called directly, as motion has no helper. Neither this nor the key and
    // button events before it may leave a line.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    SDL_PushEvent(&motion);
    PushText("a");
    PushWheel(-1);
    EXPECT_THAT(Frame(), ElementsAre("char 97", "down MWHEELDOWN <INVALID KEY>", "up MWHEELDOWN <INVALID KEY>"));
}

TEST_F(SdlInput, FollowTheWindowState) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_RESIZED;
    event.window.data1 = 300;
    event.window.data2 = 200;
    SDL_PushEvent(&event);
    // The same struct can be changed and pushed again because SDL's queue holds a copy of the
    // first.
    event.window.event = SDL_WINDOWEVENT_MINIMIZED;
    SDL_PushEvent(&event);
    Frame();
    EXPECT_EQ(Cvar::GetValue("r_customwidth"), "");
    EXPECT_EQ(com_minimized->intValue, 1);

    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&event);
    // The lines of this frame are not checked. The next one, with nothing pushed, must report
    // focus 1.
    Frame();
    EXPECT_EQ(com_minimized->intValue, 0);
    EXPECT_EQ(com_unfocused->intValue, 0);
    EXPECT_THAT(Frame(), ElementsAre("focus 1"));
    // No window event is pushed here: the argument alone turns the reported focus to 0.
    IN_Frame(true);
    EXPECT_THAT(Drain(), ElementsAre("focus 0"));
}

TEST_F(SdlInput, RefuseMouseModesOutsideTheTable) {
    Testing::LogCapture log;
    // The values lie just below and just above the modes 0 to 2, and at the far negative end. Each
    // must be logged and leave the current mode as it was.
    for (int mode : {-1, 3, INT32_MIN})
        IN_SetMouseMode(static_cast<MouseMode>(mode));
    EXPECT_EQ(log.Count("Invalid mouse mode requested"), 3);
    EXPECT_EQ(IN_MouseMode(), MouseMode::FREE_CURSOR);
}

TEST_F(SdlInput, KeepTheCursorFreeWhenGrabbingIsOff) {
    // The line expected below is a debug message, so the level has to be lowered to debug first.
    Cvar::SetValue("logs.level.client.mouse", "debug");
    Cvar::SetValue("in_nograb", "1");
    Testing::LogCapture log;
    IN_SetMouseMode(MouseMode::RELATIVE);
    EXPECT_EQ(IN_MouseMode(), MouseMode::FREE_CURSOR);
    // The request for the relative mode has become one for the free cursor, which is already set,
    // so nothing changes and this is the only line.
    EXPECT_THAT(log.Lines(), ElementsAre("^5Debug: Mouse mode: already in mode 2"));
}

} // namespace
