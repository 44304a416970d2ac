/*
 * Drives the engine's input code with a virtual SDL device and checks the queued events as lines
 * of text. The fixture starts SDL, the device, the window and the input code in that order; a test
 * then moves the device through `device_`, and `Events` runs one frame and empties the event
 * queue. The derived fixtures differ in the device type they attach: a flight stick is read as a
 * plain joystick, a game controller by its named buttons and sticks. The expected lists fix the
 * order of the events as well as their content.
 */
#include <SDL.h>
#include <gmock/gmock.h>

#include <cstdlib>

#include "common/format.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_cvar.h"
#include "engine/sys/input/events.h"
#include "engine/sys/input/input.h"
#include "engine/sys/input/key_names.h"
#include "support/core/cvar_guard.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

/// Input started on SDL's dummy video, with one virtual device of SDL's, which the test moves through `device_`.
class VirtualDevice : public testing::Test {
protected:
    // A fatal assertion in here ends `Attach` early; GoogleTest then skips the test body but still
    // runs `TearDown`.
    void Attach(SDL_JoystickType type, int axes, int buttons, int hats) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The dummy window never has the focus.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        const int index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        ASSERT_GE(index, 0) << SDL_GetError();
        device_ = SDL_JoystickOpen(index);
        window_ = SDL_CreateWindow("input", 0, 0, 64, 48, 0);
        Com_RegisterFrameCvars();
        Cvar_Get("in_gameControllerAvailable", "0", Cvar::READ_ONLY);
        Cvar::SetValue("in_joystick", "1");
        // Too high on purpose: `OpensTheFirstWhenAskedForOneBeyondTheLast` expects to read 0 back.
        Cvar::SetValue("in_joystickNo", "7");
        IN_Init(window_);
        // Takes what starting up has queued, so that it doesn't turn up in a test's first list.
        Events();
    }
    void TearDown() override {
        // Input stops first, while the device and the window it was started on still exist.
        IN_Shutdown();
        SDL_JoystickClose(device_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    }

    /// What one frame queues, one line each.
    static std::vector<std::string> Events() {
        IN_Frame(false);
        std::vector<std::string> lines;
        // Events of other types are taken off the queue too, but leave no line.
        while (const std::unique_ptr<Sys::EventBase> event = Com_TakeEvent()) {
            if (event->type == Sys::EventType::KEY) {
                const auto& key = event->As<Sys::KeyEvent>();
                lines.push_back(Str::Format("%s %s", key.down ? "down" : "up", Keyboard::KeyToString(key.keyIds[0])));
            } else if (event->type == Sys::EventType::JOYSTICK) {
                const auto& axis = event->As<Sys::JoystickEvent>();
                lines.push_back(Str::Format("axis %d %d", axis.axis, axis.value));
            }
        }
        return lines;
    }

    Testing::CvarGuard cvars_;
    SDL_Joystick* device_ = nullptr;
    SDL_Window* window_ = nullptr;
};

class Joystick : public VirtualDevice {
protected:
    void SetUp() override { Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 8, 40, 1); }
};

TEST_F(Joystick, OpensTheFirstWhenAskedForOneBeyondTheLast) {
    EXPECT_EQ(Cvar::GetValue("in_joystickNo"), "0");
    EXPECT_EQ(Cvar::GetValue("in_gameControllerAvailable"), "0");
}

// Button n is JOY(n+1): button 31 gives JOY32, while button 35 gives nothing. Axis 0 at its low
// end is LEFTARROW, and axis 7 at its high end is JOY27. Within a frame, buttons come before the
// hat, and the hat before the axes.
TEST_F(Joystick, GivesKeysForButtonsHatsAndAxisDirections) {
    SDL_JoystickSetVirtualButton(device_, 0, 1);
    SDL_JoystickSetVirtualButton(device_, 31, 1);
    SDL_JoystickSetVirtualButton(device_, 35, 1);
    SDL_JoystickSetVirtualHat(device_, 0, SDL_HAT_UP);
    SDL_JoystickSetVirtualAxis(device_, 0, -32767);
    SDL_JoystickSetVirtualAxis(device_, 7, 32767);
    EXPECT_THAT(Events(), ElementsAre("down JOY1", "down JOY32", "down JOY29", "down LEFTARROW", "down JOY27"));

    SDL_JoystickSetVirtualButton(device_, 0, 0);
    // A hat that changes is released whole and pressed anew, so JOY29 goes up and down again
    // although the hat still points up.
    SDL_JoystickSetVirtualHat(device_, 0, SDL_HAT_RIGHTUP);
    SDL_JoystickSetVirtualAxis(device_, 0, 0);
    EXPECT_THAT(Events(), ElementsAre("up JOY1", "up JOY29", "down JOY29", "down JOY30", "up LEFTARROW"));

    // JOY32 comes down a second time here: button 31, which is still held, gives the same key.
    SDL_JoystickSetVirtualHat(device_, 0, SDL_HAT_LEFTDOWN);
    EXPECT_THAT(Events(), ElementsAre("up JOY29", "up JOY30", "down JOY31", "down JOY32"));
    EXPECT_THAT(Events(), IsEmpty());
}

TEST_F(Joystick, ReportsOnlyTheClientsAxesAsValues) {
    Cvar::SetValue("in_joystickUseAnalog", "1");
    for (int axis = 0; axis < 8; axis++)
        SDL_JoystickSetVirtualAxis(device_, axis, static_cast<Sint16>(10000 + axis));
    // Axis 3 ends at 4000 and gives no line; axes 6 and 7 give none although they moved as far as
    // the others. The values pass unscaled, and a frame without movement reports nothing.
    SDL_JoystickSetVirtualAxis(device_, 3, 4000);
    EXPECT_THAT(Events(), ElementsAre("axis 0 10000", "axis 1 10001", "axis 2 10002", "axis 4 10004", "axis 5 10005"));
    EXPECT_THAT(Events(), IsEmpty());
}

class Controller : public VirtualDevice {
protected:
    void SetUp() override {
        Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    }
};

TEST_F(Controller, GivesItsSticksEveryFrameAndItsButtonsAndTriggersAsKeys) {
    EXPECT_EQ(Cvar::GetValue("in_gameControllerAvailable"), "1");
    EXPECT_THAT(Events(), ElementsAre("axis 0 0", "axis 1 0", "axis 4 0", "axis 5 0"));

    SDL_JoystickSetVirtualButton(device_, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(device_, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    // Stick values are scaled: 32767 becomes 127 and -16384 becomes -63, where a plain division by
    // 256 would give -64.
    SDL_JoystickSetVirtualAxis(device_, SDL_CONTROLLER_AXIS_RIGHTY, -16384);
    SDL_JoystickSetVirtualAxis(device_, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    EXPECT_THAT(Events(), ElementsAre("down CONTROLLER_A", "axis 0 127", "axis 1 0", "axis 4 0", "axis 5 -63",
                                      "down CONTROLLER_LT"));

    SDL_JoystickSetVirtualAxis(device_, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    EXPECT_THAT(Events(), ElementsAre("axis 0 127", "axis 1 0", "axis 4 0", "axis 5 -63", "up CONTROLLER_LT"));
}

TEST_F(Controller, IsNoLongerAvailableOnceClosed) {
    IN_Shutdown();
    EXPECT_EQ(Cvar::GetValue("in_gameControllerAvailable"), "0");
    // Starts input again, so that the `IN_Shutdown` in `TearDown` has something to stop.
    IN_Init(window_);
}

} // namespace
