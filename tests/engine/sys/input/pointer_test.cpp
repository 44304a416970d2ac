#include <SDL.h>
#include <gmock/gmock.h>

#include "common/format.h"
#include "common/scope_exit.h"
#include "engine/core/event_queue.h"
#include "engine/core/frame_state.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/events.h"
#include "engine/sys/input/input.h"
#include "engine/sys/input/key_names.h"
#include "support/child_process.h"
#include "support/core/cvar_guard.h"
#include "support/virtual_display.h"

using testing::ElementsAre;

namespace {

void Xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    const Testing::ChildProcess program({.command = std::move(arguments)});
    ASSERT_EQ(program.Wait(), 0) << program.Output();
}

std::string Describe(const Sys::EventBase& event) {
    switch (event.type) {
    case Sys::EventType::KEY: {
        const auto& key = event.As<Sys::KeyEvent>();
        return Str::Format("%s %s", key.down ? "down" : "up", Keyboard::KeyToString(key.keyIds[0]));
    }
    case Sys::EventType::MOUSE: {
        const auto& motion = event.As<Sys::MouseEvent>();
        return Str::Format("motion %d %d", motion.dx, motion.dy);
    }
    case Sys::EventType::MOUSE_POS: {
        const auto& position = event.As<Sys::MousePosEvent>();
        return Str::Format("at %d %d", position.x, position.y);
    }
    default: return "";
    }
}

/// A focused window in the top left corner of a virtual display that has no window manager, with input started on it.
class Pointer : public testing::Test {
protected:
    void SetUp() override {
        Testing::UseVirtualDisplay();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GetGlobalMouseState(&pointerX_, &pointerY_);
        Com_RegisterFrameCvars();
        window_ = SDL_CreateWindow("pointer", 0, 0, 200, 100, SDL_WINDOW_SHOWN);
        ASSERT_TRUE(window_) << SDL_GetError();
        SDL_SetWindowInputFocus(window_);
        IN_Init(window_);
        // Only a failing test waits the whole minute.
        for (int tries = 0; !(SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) && tries < 600; tries++)
            SDL_WaitEventTimeout(nullptr, 100);
        while (Com_TakeEvent()) {
        }
    }
    void TearDown() override {
        IN_Shutdown();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        Xdotool({"mousemove", std::to_string(pointerX_), std::to_string(pointerY_)});
    }

    /// The pointer and button events of the next frames, up to `last`; with `positions` off, without positions.
    static std::vector<std::string> EventsUntil(std::string_view last, bool positions = true) {
        std::vector<std::string> lines;
        // Only a failing test waits the whole minute.
        for (int tries = 0; tries < 600 && (lines.empty() || lines.back() != last); tries++) {
            SDL_WaitEventTimeout(nullptr, 100);
            IN_Frame(false);
            while (const std::unique_ptr<Sys::EventBase> event = Com_TakeEvent()) {
                std::string line = Describe(*event);
                if (!line.empty() && (positions || !line.starts_with("at ")))
                    lines.push_back(std::move(line));
            }
        }
        return lines;
    }

    Testing::CvarGuard cvars_;
    /// No key held or bound during the test, and the keys as they were after it.
    const ScopedValue<decltype(keys)> keyStates_{keys, decltype(keys)()};
    SDL_Window* window_ = nullptr;
    /// Where the pointer was on the display, and is again after the test.
    int pointerX_ = 0;
    int pointerY_ = 0;
};

} // namespace

TEST_F(Pointer, EachModeReportsMotionItsOwnWay) {
    Xdotool({"mousemove", "30", "40"});
    EXPECT_THAT(EventsUntil("at 30 40"), ElementsAre("at 30 40"));

    IN_SetMouseMode(MouseMode::RELATIVE);
    ASSERT_EQ(IN_MouseMode(), MouseMode::RELATIVE);
    Xdotool({"mousemove_relative", "5", "3"});
    EXPECT_EQ(EventsUntil("motion 5 3").back(), "motion 5 3");

    // Leaving the relative mode puts the pointer in the middle of the window.
    IN_SetMouseMode(MouseMode::HIDDEN_CURSOR);
    ASSERT_EQ(IN_MouseMode(), MouseMode::HIDDEN_CURSOR);
    EXPECT_EQ(EventsUntil("at 100 50").back(), "at 100 50");
    Xdotool({"mousemove", "20", "10"});
    EXPECT_THAT(EventsUntil("at 20 10"), ElementsAre("at 20 10"));
}

TEST_F(Pointer, ButtonsAndTheWheelAreKeys) {
    Xdotool({"mousemove", "30", "40", "click", "1", "click", "3", "click", "2", "click", "4", "click", "5"});
    EXPECT_THAT(EventsUntil("up MWHEELDOWN", false),
                ElementsAre("down MOUSE1", "up MOUSE1", "down MOUSE2", "up MOUSE2", "down MOUSE3", "up MOUSE3",
                            "down MWHEELUP", "up MWHEELUP", "down MWHEELDOWN", "up MWHEELDOWN"));
}
