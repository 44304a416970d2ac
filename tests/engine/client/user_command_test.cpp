/*
 * Checks how held keys, mouse motion and joystick axes become a user command, and how the plus and
 * minus commands bound to keys set that held state. The first group writes the globals kb, cl and
 * cls directly, moves com_frameTime on by 20 ms and reads the command or view angles that
 * CL_CreateNewCommand leaves. The second group goes in through command text and key events and
 * looks at kb. As all this state is global, both groups reset it before a test and clear or
 * restore it after, and a cvar that a test changes is set again at its end.
 */
#include <gtest/gtest.h>

#include "common/scope_exit.h"
#include "engine/client/buttons.h"
#include "engine/client/cl.h"
#include "engine/client/cls.h"
#include "engine/client/key_events.h"
#include "engine/client/user_command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_command.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/key_names.h"
#include "engine/sys/input/key_state.h"

namespace {

enum { LEFT, RIGHT, FORWARD, BACK, LOOKUP, LOOKDOWN, MOVELEFT, MOVERIGHT, STRAFE, SPEED, UP, DOWN, MLOOK };

/// Frames of 20 ms, each building one command.
class UserCommands : public testing::Test {
protected:
    UserCommands() : frameTime_(com_frameTime) {
        CL_ClearState();
        cls = {};
        kb = {};
        // With a factor of 1 the turns expected below need no extra term for it.
        cl.cgameSensitivity = 1;
        // Long after any double tap.
        com_frameTime = 100'000;
        // A command covers the time since the one before it, so this first one sets the start from
        // which a test's own first frame counts 20 ms.
        Frame();
    }
    /// No button stays held, nor the time moved, for the tests after.
    ~UserCommands() override {
        kb = {};
        CL_ClearState();
        cls = {};
        com_frameTime = frameTime_;
    }

    const usercmd_t& Frame() {
        com_frameTime += 20;
        cls.frametime = 20;
        CL_CreateNewCommand();
        return cl.cmds[cl.cmdNumber];
    }

    static void Press(int button, int time = 0) {
        kb[button].active = kb[button].wasPressed = true;
        kb[button].downtime = time;
    }
    static void Release(int button) { kb[button].active = false; }

private:
    const int frameTime_;
};

TEST_F(UserCommands, KeyStateIsTheShareOfTheFrameHeld) {
    // Pressed at the very time the last frame ended, the key is held for all of the next 20 ms and
    // gives the full 127.
    Press(FORWARD, com_frameTime);
    EXPECT_EQ(Frame().forwardmove, 127);
    // Released half way through the next frame.
    kb[FORWARD].active = false;
    // msec holds the time a key was down before its release: 10 of 20 ms is half of 127, cut from
    // 63.5 to 63. The command uses it up, so the frame after gives 0.
    kb[FORWARD].msec = 10;
    EXPECT_EQ(Frame().forwardmove, 63);
    EXPECT_EQ(Frame().forwardmove, 0);
}

TEST_F(UserCommands, SpeedWalksWhenRunningIsTheDefault) {
    // Holding speed inverts cl_run: the two together or neither walk at 64 with bit 4 of buttons
    // set, and just one of them runs at 127.
    for (auto [run, speedHeld, move, walking] :
         {std::tuple{"1", true, 64, true}, {"1", false, 127, false}, {"0", true, 127, false}, {"0", false, 64, true}}) {
        Cvar_Set("cl_run", run);
        kb = {};
        Press(FORWARD, com_frameTime);
        if (speedHeld)
            Press(SPEED, com_frameTime);
        const usercmd_t& cmd = Frame();
        EXPECT_EQ(cmd.forwardmove, move) << run << speedHeld;
        EXPECT_EQ((cmd.buttons & 1 << 4) != 0, walking) << run << speedHeld;
    }
    Cvar_Set("cl_run", "1");
}

TEST_F(UserCommands, TwoQuickTapsMakeOneDoubleTap) {
    // The second press comes 40 ms after the first and completes the double tap. That uses up both
    // taps, so the third press counts as a first one again.
    Press(FORWARD, com_frameTime);
    EXPECT_EQ(Frame().doubleTap, DoubleTap::NONE);
    Release(FORWARD);
    EXPECT_EQ(Frame().doubleTap, DoubleTap::NONE);
    Press(FORWARD, com_frameTime);
    EXPECT_EQ(Frame().doubleTap, DoubleTap::FORWARD);
    Release(FORWARD);
    Frame();
    Press(FORWARD, com_frameTime);
    EXPECT_EQ(Frame().doubleTap, DoubleTap::NONE) << "a third tap right after";
}

TEST_F(UserCommands, PitchTurnsAtMostNinetyDegreesACommand) {
    // The limit is on the change within a command, not only on the angle: the first pull goes from
    // 0 to 90, and the opposite one comes back to 0 instead of going on to -90.
    cl.mouseMotion[cl.mouseIndex] = {0, 100000};
    Frame();
    EXPECT_FLOAT_EQ(cl.viewangles[PITCH], 90);
    cl.mouseMotion[cl.mouseIndex] = {0, -100000};
    Frame();
    EXPECT_FLOAT_EQ(cl.viewangles[PITCH], 0);
}

TEST_F(UserCommands, MouseAccelerationAddsToSensitivity) {
    Cvar_Set("cl_mouseAccel", "1");
    cl.mouseMotion[cl.mouseIndex] = {40, 0};
    Frame();
    // rate 40 / 20 ms = 2, so sensitivity 5 + 2, and then sensitivity again.
    EXPECT_NEAR(cl.viewangles[YAW], -0.022 * 40 * 7 * 5, 1e-3);
    Cvar_Set("cl_mouseAccel", "0");
}

TEST_F(UserCommands, JoystickAxesMoveAndTurn) {
    // Axes 0, 1 and 2 move sideways, forward and up; axis 4 turns, scaled by the frame's 0.02
    // seconds.
    cl.joystickAxis = {100, -60, 30, 0, 50, 0};
    const usercmd_t& cmd = Frame();
    EXPECT_EQ(cmd.rightmove, 25);   // axis 0 * 0.25
    EXPECT_EQ(cmd.forwardmove, 15); // axis 1 * -0.25
    EXPECT_EQ(cmd.upmove, 30);
    EXPECT_NEAR(cl.viewangles[YAW], 50 * -0.022 * 0.02, 1e-6);
    // An axis that does not exist stands still.
    Cvar_Set("j_up_axis", "9");
    // Index 9 lies past the six axes and has to read as 0, not as memory behind the array.
    EXPECT_EQ(Frame().upmove, 0);
    Cvar_Set("j_up_axis", "2");
}

TEST_F(UserCommands, ASecondCommandInOneFrameMovesNothing) {
    // Frame adds the 20 ms back, so this command has the same time as the last one. The share held
    // is then one of a frame of no length, and must come out as 0.
    com_frameTime -= 20;
    Press(FORWARD, com_frameTime + 20);
    EXPECT_EQ(Frame().forwardmove, 0);
}

} // namespace

namespace {

/// Runs a binding's command as the key system does, with the key and time that started it.
void RunForKey(std::string_view command, std::string_view keyName, int time) {
    Keyboard::plusCommand = {Keyboard::StringToKey(keyName), time, 0};
    Cmd::ExecuteCommand(command);
    // Cleared so that a command run directly afterwards counts as typed by hand, with no key
    // behind it.
    Keyboard::plusCommand = {};
}

/// The buttons' commands and "setkeydata", for as long as it lives: other tests take those names for their own. No
/// button is held, no key bound and the client is at its start meanwhile, and all are as they were after it.
struct ButtonCommands {
    ButtonCommands() {
        IN_AddButtonCommands();
        Cmd_AddCommand("setkeydata", Key_SetKeyData_f);
    }
    ~ButtonCommands() {
        IN_RemoveButtonCommands();
        Cmd_RemoveCommand("setkeydata");
    }

    // Members are set before the constructor's body and given back after the destructor's, so the
    // commands come and go while the state is still the test's own.
    const ScopedValue<decltype(kb)> buttons{kb, decltype(kb)()};
    const ScopedValue<decltype(keys)> keyStates{keys, decltype(keys)()};
    // Set to its own value: nothing changes now, but the flag is given back after a test has bound
    // a key.
    const ScopedValue<bool> bindingsToSave{bindingsModified, bindingsModified};
    const ScopedValue<clientStatic_t> client{cls, clientStatic_t()};
};

TEST(ButtonCommands, AButtonHeldByTwoKeysWaitsForBoth) {
    const ButtonCommands commands;
    RunForKey("+forward", "w", 100);
    RunForKey("+forward", "UPARROW", 110);
    // A button remembers two keys. This third one is ignored, so the button is let go below though
    // x was never released.
    RunForKey("+forward", "x", 120);
    RunForKey("-forward", "w", 130);
    EXPECT_TRUE(kb[FORWARD].active);
    RunForKey("-forward", "UPARROW", 150);
    EXPECT_FALSE(kb[FORWARD].active);
    // Counted from the first press to the last release, 150 - 100, whichever keys they came from.
    EXPECT_EQ(kb[FORWARD].msec, 50);

    // Typed by hand, the release lets go at once.
    RunForKey("+MoveLeft", "a", 200);
    RunForKey("+moveleft", "d", 200);
    Cmd::ExecuteCommand("-moveleft");
    EXPECT_FALSE(kb[MOVELEFT].active);

    RunForKey("+speed", "SHIFT", 300);
    RunForKey("+strafe", "SHIFT", 300);
    // One key release lets go of both buttons that this key was holding.
    Cmd::ExecuteCommand("keyup 0 SHIFT 320");
    EXPECT_FALSE(kb[SPEED].active);
    EXPECT_FALSE(kb[STRAFE].active);
}

TEST(ButtonCommands, AKeyHoldsItsButtonUntilTheConsoleOpens) {
    const ButtonCommands commands;
    cls.state = ConnectionState::ACTIVE;
    const Keyboard::Key w = Keyboard::Key::FromScancode(26);
    Keyboard::SetBinding(w, 0, "+forward");
    CL_KeyEvent(Sys::KeyEvent(w, {}, true, false, 100));
    // A second down event for the held key does not restart the hold, so downtime stays 100.
    CL_KeyEvent(Sys::KeyEvent(w, {}, true, true, 130));
    Cmd::ExecuteCommandBuffer();
    EXPECT_TRUE(kb[FORWARD].active);
    EXPECT_EQ(kb[FORWARD].downtime, 100);

    // No release of w ever arrives here; opening the console has to let go of the button itself.
    CL_ConsoleKeyEvent();
    Cmd::ExecuteCommandBuffer();
    EXPECT_FALSE(kb[FORWARD].active);
    EXPECT_EQ(cls.keyCatchers, KEYCATCH_CONSOLE);
}

} // namespace
