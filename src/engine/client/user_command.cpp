/*
 * Builds one user command per call from buttons, mouse and joystick, and stores it in cl.cmds
 * under the next number. All sources work on the same usercmd_t and on cl.viewangles, which
 * carries over from command to command and is converted into the command's angles at the end.
 * Button input is measured in time: CL_KeyState turns the milliseconds that a button was held into
 * a fraction of the frame and uses them up, so a button must be asked only once per command. It
 * divides by frame_msec, as the mouse acceleration does, so that is set first.
 */
#include "engine/client/user_command.h"

#include <cmath>

#include "common/math.h"
#include "engine/client/buttons.h"
#include "engine/client/cl.h"
#include "engine/client/cls.h"
#include "engine/core/frame_state.h"
#include "engine/core/log.h"
#include "engine/sys/input/key_state.h"

namespace {

// Each value is an index into kb, so the order is part of the meaning.
enum Button { LEFT, RIGHT, FORWARD, BACK, LOOKUP, LOOKDOWN, MOVELEFT, MOVERIGHT, STRAFE, SPEED, UP, DOWN, MLOOK };

/// The button that steps in each direction of DoubleTap, from MOVELEFT.
constexpr std::array<Button, 5> TAP_BUTTONS = {MOVELEFT, MOVERIGHT, FORWARD, BACK, UP};

/// The longest time that one command may account for.
constexpr int MAX_FRAME_MSEC = 200;
// A bit of cmd.buttons, where SetButtons also puts cgame button i as bit i; MoveByButtons
// therefore clears this one as well as setting it.
constexpr int WALK_BUTTON = 1 << 4;
constexpr int TALK_BUTTON = 1 << 1;
constexpr int ANY_KEY_BUTTON = 1 << 7;

cvar_t* const cl_yawspeed = Cvar_Get("cl_yawspeed", "140", Cvar::NONE);
cvar_t* const cl_pitchspeed = Cvar_Get("cl_pitchspeed", "140", Cvar::NONE);
cvar_t* const cl_anglespeedkey = Cvar_Get("cl_anglespeedkey", "1.5", Cvar::NONE);
cvar_t* const cl_run = Cvar_Get("cl_run", "1", Cvar::NONE);
cvar_t* const cl_sensitivity = Cvar_Get("sensitivity", "5", Cvar::ARCHIVE);
cvar_t* const cl_mouseAccel = Cvar_Get("cl_mouseAccel", "0", Cvar::NONE);
cvar_t* const cl_freelook = Cvar_Get("cl_freelook", "1", Cvar::ARCHIVE);
cvar_t* const cl_mouseAccelStyle = Cvar_Get("cl_mouseAccelStyle", "0", Cvar::NONE);
cvar_t* const cl_mouseAccelOffset = Cvar_Get("cl_mouseAccelOffset", "5", Cvar::NONE);
cvar_t* const cl_showmouserate = Cvar_Get("cl_showmouserate", "0", Cvar::NONE);
cvar_t* const cl_doubletapdelay = Cvar_Get("cl_doubletapdelay", "250", Cvar::NONE);
cvar_t* const m_pitch = Cvar_Get("m_pitch", "0.022", Cvar::ARCHIVE);
cvar_t* const m_yaw = Cvar_Get("m_yaw", "0.022", Cvar::NONE);
cvar_t* const m_forward = Cvar_Get("m_forward", "0.25", Cvar::NONE);
cvar_t* const m_side = Cvar_Get("m_side", "0.25", Cvar::NONE);
cvar_t* const m_filter = Cvar_Get("m_filter", "0", Cvar::ARCHIVE);
cvar_t* const in_gameControllerAvailable = Cvar_Get("in_gameControllerAvailable", "0", Cvar::READ_ONLY);

/// A joystick's factor and the cvar that picks its axis.
struct JoystickAxis {
    cvar_t* factor;
    cvar_t* axis;
};
const JoystickAxis j_pitch{Cvar_Get("j_pitch", "0.022", Cvar::NONE), Cvar_Get("j_pitch_axis", "3", Cvar::NONE)};
const JoystickAxis j_yaw{Cvar_Get("j_yaw", "-0.022", Cvar::NONE), Cvar_Get("j_yaw_axis", "4", Cvar::NONE)};
const JoystickAxis j_forward{Cvar_Get("j_forward", "-0.25", Cvar::NONE), Cvar_Get("j_forward_axis", "1", Cvar::NONE)};
const JoystickAxis j_side{Cvar_Get("j_side", "0.25", Cvar::NONE), Cvar_Get("j_side_axis", "0", Cvar::NONE)};
const JoystickAxis j_up{Cvar_Get("j_up", "1", Cvar::NONE), Cvar_Get("j_up_axis", "2", Cvar::NONE)};

/// The frame time of the last command.
int lastCommandTime = 0;

// The moves are signed bytes: unclamped, 127 + 64 = 191 would wrap to -65.
int8_t ClampMove(int value) {
    return static_cast<int8_t>(std::clamp(value, -128, 127));
}

/// An axis that the cvar names; an axis that does not exist stands still.
float Axis(const JoystickAxis& joystick) {
    const int axis = joystick.axis->intValue;
    return axis >= 0 && axis < MAX_JOYSTICK_AXES ? static_cast<float>(cl.joystickAxis[axis]) : 0.0f;
}

float TurnSpeed() {
    // The frame time in seconds: 20 ms gives 0.02, so at a yaw speed of 140 a held key turns the
    // view by 2.8 degrees, or by 4.2 with SPEED held and a factor of 1.5.
    float speed = 0.001f * static_cast<float>(cls.frametime);
    return kb[SPEED].active ? speed * cl_anglespeedkey->floatValue : speed;
}

void TurnByButtons() {
    const float speed = TurnSpeed();
    // While strafing, LEFT and RIGHT must stay unread here: CL_KeyState would use up the time that
    // MoveByButtons needs for the sidestep.
    if (!kb[STRAFE].active) {
        cl.viewangles[YAW] -= speed * cl_yawspeed->floatValue * CL_KeyState(kb[RIGHT]);
        cl.viewangles[YAW] += speed * cl_yawspeed->floatValue * CL_KeyState(kb[LEFT]);
    }
    cl.viewangles[PITCH] -= speed * cl_pitchspeed->floatValue * CL_KeyState(kb[LOOKUP]);
    cl.viewangles[PITCH] += speed * cl_pitchspeed->floatValue * CL_KeyState(kb[LOOKDOWN]);
}

void SetButtons(usercmd_t& cmd) {
    for (int i = 0; i < CGAME_BUTTONS; i++) {
        buttonState_t& button = kb[BUILTIN_BUTTONS + i];
        // wasPressed keeps a press that was over before this command was built. It is cleared
        // below, so that such a press counts in one command only.
        if (button.active || button.wasPressed)
            cmd.buttons |= 1 << i;
        button.wasPressed = false;
    }
    if (cls.keyCatchers & (KEYCATCH_CONSOLE | KEYCATCH_UI_KEY))
        cmd.buttons |= TALK_BUTTON;
    else if (anykeydown)
        cmd.buttons |= ANY_KEY_BUTTON;
    for (Button tap : TAP_BUTTONS)
        kb[tap].wasPressed = false;
}

/// Whether the player walks rather than runs.
bool Walking() {
    // SPEED reverses cl_run: with cl_run 1 holding it walks, with cl_run 0 holding it runs.
    return kb[SPEED].active == (cl_run->intValue != 0);
}

void MoveByButtons(usercmd_t& cmd) {
    const int speed = Walking() ? 64 : 127;
    if (Walking())
        cmd.buttons |= WALK_BUTTON;
    else
        cmd.buttons &= ~WALK_BUTTON;

    // Each term is truncated on its own.
    int side = 0, up = 0, forward = 0;
    // FORWARD held for half of the frame at speed 127 gives 63.5, stored as 63; BACK held
    // throughout then makes it -64.
    auto add = [speed](int& sum, float sign, buttonState_t& button) {
        sum = static_cast<int>(static_cast<float>(sum) + sign * speed * CL_KeyState(button));
    };
    if (kb[STRAFE].active) {
        add(side, 1, kb[RIGHT]);
        add(side, -1, kb[LEFT]);
    }
    add(side, 1, kb[MOVERIGHT]);
    add(side, -1, kb[MOVELEFT]);
    add(up, 1, kb[UP]);
    add(up, -1, kb[DOWN]);
    add(forward, 1, kb[FORWARD]);
    add(forward, -1, kb[BACK]);
    cmd.rightmove = ClampMove(side);
    cmd.upmove = ClampMove(up);
    cmd.forwardmove = ClampMove(forward);
}

// Looks for press, release and press of one direction, where a time of 0 means not seen yet. The
// second press counts if both the first press and its release are less than the delay ago. With a
// delay of 266 (250 and a frame of 16), a press at 1000, a release at 1080 and a press at 1200
// make a double tap; a second press at 1300 starts a new attempt.
void CheckDoubleTap(usercmd_t& cmd) {
    const int now = com_frameTime;
    const int delay = cl_doubletapdelay->intValue + cls.frametime;
    // After a double tap no direction is looked at until the delay has passed.
    if (now - cl.lastDoubleTapTime <= delay)
        return;

    // Only the direction touched last may still make a double tap.
    size_t latest = 0;
    auto last = [](const TapTimes& times) { return std::max(times.pressed, times.released); };
    for (size_t i = 1; i < cl.taps.size(); i++) {
        // On equal times the lower index is kept.
        if (last(cl.taps[i]) > last(cl.taps[latest]))
            latest = i;
    }
    for (size_t i = 0; i < cl.taps.size(); i++) {
        if (i != latest)
            cl.taps[i] = {};
    }

    for (size_t i = 0; i < cl.taps.size(); i++) {
        TapTimes& tap = cl.taps[i];
        if (kb[TAP_BUTTONS[i]].active) {
            if (tap.pressed == 0) {
                tap.pressed = now;
            } else if (tap.released != 0 && now - tap.pressed < delay && now - tap.released < delay) {
                tap = {};
                // Index 0, MOVELEFT, becomes 1, because 0 is what a command without a double tap
                // holds.
                cmd.doubleTap = static_cast<DoubleTap>(i + 1);
                cl.lastDoubleTapTime = now;
            }
        } else if (tap.pressed != 0 && tap.released == 0 && now - tap.pressed < delay) {
            tap.released = now;
        } else if ((tap.pressed != 0 || tap.released != 0) && now - tap.pressed >= delay) {
            // A first tap that was held or left for too long is forgotten, so the next press
            // counts as a first one.
            tap = {};
        }
    }
}

/// The mouse's motion with acceleration and sensitivity.
Vec2 MouseMotion() {
    Vec2 m =
        m_filter->intValue ? Vec2(cl.mouseMotion[0] + cl.mouseMotion[1]) * 0.5f : Vec2(cl.mouseMotion[cl.mouseIndex]);
    // The two slots take turns: the other one is emptied for the motion to come, while the one
    // just read stays as the older half of the filter's average.
    cl.mouseIndex ^= 1;
    cl.mouseMotion[cl.mouseIndex] = {};
    if (m.x == 0 && m.y == 0)
        return m;

    const float msec = static_cast<float>(frame_msec);
    if (cl_mouseAccel->floatValue != 0 && cl_mouseAccelStyle->intValue == 0) {
        // The rate is the distance per millisecond. A motion of (3, 4) in 10 ms has the rate 0.5;
        // with sensitivity 5 and acceleration 2 the factor is 6 and the motion becomes (18, 24),
        // before the scaling at the end.
        const float rate = std::sqrt(m.x * m.x + m.y * m.y) / msec;
        const float accelSensitivity = cl_sensitivity->floatValue + rate * cl_mouseAccel->floatValue;
        m *= accelSensitivity;
        if (cl_showmouserate->intValue)
            Log::Notice("rate: %f, accelSensitivity: %f", rate, accelSensitivity);
    } else if (cl_mouseAccel->floatValue != 0) {
        const float offset = cl_mouseAccelOffset->floatValue;
        // This style treats each axis by itself. The power is taken of the absolute rate, since a
        // negative base with a fractional exponent gives no number, and the sign is put back when
        // it is added. With acceleration 2 and offset 5, a motion of 100 in 10 ms has the rate 10
        // and the power 4, which adds 20 and makes 120 before sensitivity.
        const Vec2 rate = glm::abs(m) / msec;
        const Vec2 power = {std::pow(rate.x / offset, cl_mouseAccel->floatValue),
                            std::pow(rate.y / offset, cl_mouseAccel->floatValue)};
        if (cl_showmouserate->intValue)
            Log::Notice("ratex: %f, ratey: %f, powx: %f, powy: %f", rate.x, rate.y, power.x, power.y);
        m.x = (m.x + (m.x < 0 ? -power.x : power.x) * offset) * cl_sensitivity->floatValue;
        m.y = (m.y + (m.y < 0 ? -power.y : power.y) * offset) * cl_sensitivity->floatValue;
    }
    // Acceleration comes on top of sensitivity, not in its place.
    return m * cl.cgameSensitivity * cl_sensitivity->floatValue;
}

void MoveByMouse(usercmd_t& cmd) {
    const Vec2 m = MouseMotion();
    if (m.x == 0 && m.y == 0)
        return;
    if (kb[STRAFE].active)
        cmd.rightmove = ClampMove(static_cast<int>(cmd.rightmove + m_side->floatValue * m.x));
    else
        cl.viewangles[YAW] -= m_yaw->floatValue * m.x;

    // Vertical motion turns the view with MLOOK or cl_freelook, but STRAFE overrides both and
    // makes it a move.
    if ((!kb[MLOOK].active && !cl_freelook->intValue) || kb[STRAFE].active)
        cmd.forwardmove = ClampMove(static_cast<int>(cmd.forwardmove - m_forward->floatValue * m.y));
    else
        cl.viewangles[PITCH] += m_pitch->floatValue * m.y;
}

void MoveByController(usercmd_t& cmd, float speed) {
    // An axis at 127 turns as fast as a held key. The moves below take the axis values unscaled.
    // The axis numbers are fixed here; the j_ cvars have no say.
    speed *= 1.0f / 127;
    const auto& axis = cl.joystickAxis;
    cl.viewangles[PITCH] += speed * cl_pitchspeed->floatValue * static_cast<float>(axis[5]);
    cl.viewangles[YAW] += speed * cl_yawspeed->floatValue * static_cast<float>(axis[4]);
    cmd.rightmove = ClampMove(cmd.rightmove + axis[0]);
    cmd.forwardmove = ClampMove(cmd.forwardmove + axis[1]);
    cmd.upmove = ClampMove(cmd.upmove + axis[2]);
}

void MoveByJoystick(usercmd_t& cmd) {
    const float speed = TurnSpeed();
    if (Walking())
        cmd.buttons |= WALK_BUTTON;
    if (in_gameControllerAvailable->intValue) {
        MoveByController(cmd, speed);
        return;
    }
    auto scaled = [](const JoystickAxis& joystick) {
        return static_cast<int>(Axis(joystick) * joystick.factor->floatValue);
    };
    // STRAFE swaps the roles of j_side and j_yaw, and MLOOK those of j_forward and j_pitch: one of
    // each pair turns the view while the other moves the player. Only the turns are scaled by the
    // frame time.
    if (kb[STRAFE].active) {
        cl.viewangles[YAW] += Axis(j_side) * j_side.factor->floatValue * speed;
        cmd.rightmove = ClampMove(cmd.rightmove + scaled(j_yaw));
    } else {
        cl.viewangles[YAW] += Axis(j_yaw) * j_yaw.factor->floatValue * speed;
        cmd.rightmove = ClampMove(cmd.rightmove + scaled(j_side));
    }
    if (kb[MLOOK].active) {
        cl.viewangles[PITCH] += Axis(j_forward) * j_forward.factor->floatValue * speed;
        cmd.forwardmove = ClampMove(cmd.forwardmove + scaled(j_pitch));
    } else {
        cl.viewangles[PITCH] += Axis(j_pitch) * j_pitch.factor->floatValue * speed;
        cmd.forwardmove = ClampMove(cmd.forwardmove + scaled(j_forward));
    }
    cmd.upmove = ClampMove(cmd.upmove + scaled(j_up));
}

} // namespace

// The share of the frame, from 0 to 1, for which the button was held. A button that is still down
// is charged up to now and its downtime moved to now, so the next command counts on from there.
// Pressed at 1000 and asked at 1010 with a frame of 20 ms, it gives 0.5; asked again at 1030, it
// gives 1.
float CL_KeyState(buttonState_t& button) {
    int msec = std::exchange(button.msec, 0);
    if (button.active) {
        // A downtime of 0 tells no start, so the whole clock is taken, which the clamp normally
        // turns into a full frame.
        msec = button.downtime == 0 ? com_frameTime : msec + com_frameTime - button.downtime;
        button.downtime = com_frameTime;
    }
    return std::clamp(static_cast<float>(msec) / static_cast<float>(frame_msec), 0.0f, 1.0f);
}

void CL_CreateNewCommand() {
    // A clock that went back counts as a long frame; at least 1, so that no key state divides by 0.
    const unsigned elapsed = static_cast<unsigned>(com_frameTime - lastCommandTime);
    // A clock that goes from 5000 back to 4990 gives 4294967286 as unsigned, which is cut to 200.
    frame_msec = std::max(static_cast<int>(std::min(elapsed, unsigned{MAX_FRAME_MSEC})), 1);
    lastCommandTime = com_frameTime;
    cl.cmdNumber++;
    const float oldPitch = cl.viewangles[PITCH];

    usercmd_t cmd{};
    // MoveByButtons assigns the moves and the walk bit, so it must follow SetButtons and precede
    // the mouse and the joystick, which add to what it wrote.
    TurnByButtons();
    SetButtons(cmd);
    MoveByButtons(cmd);
    CheckDoubleTap(cmd);
    MoveByMouse(cmd);
    MoveByJoystick(cmd);

    // One command changes the pitch by at most 90 degrees, whatever the input: from 10 it stays
    // within -80 and 100.
    cl.viewangles[PITCH] = std::clamp(cl.viewangles[PITCH], oldPitch - 90, oldPitch + 90);

    cmd.weapon = static_cast<uint8_t>(cl.cgameUserCmdValue);
    cmd.flags = static_cast<uint8_t>(cl.cgameFlags);
    cmd.serverTime = cl.serverTime;
    for (int i = 0; i < 3; i++)
        cmd.angles[i] = AngleToShort(cl.viewangles[i]);
    cl.cmds[cl.cmdNumber] = cmd;
}
