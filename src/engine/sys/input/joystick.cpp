/*
 * Reads one joystick or game controller through SDL and turns its state into key, axis and motion
 * events. IN_InitJoystick chooses and opens the device, IN_JoyMove polls it, and
 * IN_ShutdownJoystick closes it and then the SDL subsystem. A device opened as a controller is
 * read by PollGameController, any other by PollJoystick. Both compare buttons with stick_state, so
 * that holding one gives a single press and letting go a single release. The sticks of a
 * controller are not compared: their axes are queued at each poll.
 */
#include "engine/sys/input/joystick.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "engine/core/clock.h"
#include "engine/core/cvar.h"
#include "engine/core/legacy_cvar.h"
#include "engine/core/log.h"
#include "engine/sys/input/events.h"
#include "engine/sys/input/input.h"
#include "engine/sys/input/key_names.h"

namespace {

Cvar::Cvar<bool> in_joystick("in_joystick", "open a joystick or game controller", Cvar::LATCHED, false);
Cvar::Cvar<float> in_joystickThreshold("in_joystickThreshold",
                                       "dead zone of joystick and controller sticks, as a fraction of full deflection",
                                       Cvar::NONE, 0.15f);
Cvar::Cvar<float> in_gameControllerTriggerDeadzone("in_gameControllerTriggerDeadzone",
                                                   "fraction of trigger travel above which a trigger counts as pressed",
                                                   Cvar::NONE, 0.5f);
Cvar::Cvar<bool> in_gameControllerDebug("in_gameControllerDebug", "log controller buttons and axes", Cvar::TEMPORARY,
                                        false);
/// Registered once a joystick is wanted.
cvar_t* in_joystickNo;
cvar_t* in_joystickUseAnalog;

constexpr int MAX_BUTTONS = 32;
constexpr int MAX_CONTROLLER_BUTTONS = 17;
constexpr int MAX_HATS = 4;
constexpr int MAX_AXES = 16;
/// The client keeps axes 0 to 5 only.
constexpr int MAX_JOYSTICK_EVENT_AXES = 6;
// Maps SDL's signed 16-bit axis range to about -1 to 1: 32767 gives 1, and -32768 falls just below
// -1.
constexpr float AXIS_SCALE = 1.0f / 32767;

// Counts from 1, while the button index in PollJoystick counts from 0: Joy(1) is K_JOY1, the key
// of button 0.
constexpr keyNum_t Joy(int number) {
    return keyNum_t(K_JOY1 + number - 1);
}

/// Up, right, down and left of each hat.
constexpr std::array<keyNum_t, 4 * MAX_HATS> hat_keys = {
    Joy(29), Joy(30), Joy(31), Joy(32), Joy(25), Joy(26), Joy(27), Joy(28),
    Joy(21), Joy(22), Joy(23), Joy(24), Joy(17), Joy(18), Joy(19), Joy(20),
};

/// The negative and positive directions of the first eight axes, in digital mode.
constexpr std::array<keyNum_t, 16> joy_keys = {
    K_LEFTARROW, K_RIGHTARROW, K_UPARROW, K_DOWNARROW, Joy(16), Joy(17), Joy(18), Joy(19),
    Joy(20),     Joy(21),      Joy(22),   Joy(23),     Joy(24), Joy(25), Joy(26), Joy(27),
};

struct StickState {
    std::array<bool, MAX_BUTTONS> buttonDown{};
    /// Digital axis directions held; with a controller, bits 4 and 5 for the triggers.
    uint32_t heldAxisBits = 0;
    // Values as last queued in analog mode, after the dead zone, so movement inside the dead zone
    // does not count as a change.
    std::array<int, MAX_AXES> lastAxisValue{};
    /// One byte per hat.
    uint32_t lastHats = 0;
};

// For a controller both handles are open on the same device, and IN_JoyMove looks at gamepad
// first.
SDL_Joystick* stick;
SDL_GameController* gamepad;
StickState stick_state;

void QueueAxis(Sys::joystickAxis_t axis, int value) {
    Com_QueueEvent(std::make_unique<Sys::JoystickEvent>(axis, value));
}

void CloseStick() {
    if (stick)
        SDL_JoystickClose(stick);
    stick = nullptr;
    // The next device starts with nothing held; state left from the old one would show up as
    // changes on its first poll.
    stick_state = {};
}

void CloseGamepad() {
    SDL_GameControllerClose(gamepad);
    gamepad = nullptr;
    Cvar_Set("in_gameControllerAvailable", "0");
}

bool StartJoystickSubsystem() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK))
        return true;
    Log::Debug("Calling SDL_Init(SDL_INIT_JOYSTICK)...");
    // The controller subsystem includes the joystick one, and brings SDL's controller mappings.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Log::Warn("SDL_Init(SDL_INIT_JOYSTICK) failed: %s", SDL_GetError());
        return false;
    }
    Log::Debug("SDL_Init(SDL_INIT_JOYSTICK) passed.");
    return true;
}

// Registers the two cvars and returns a device index. An index outside the range is reset to 0:
// with two devices 0 and 1 are kept, while -1 and 2 become 0. With no devices the result is also
// 0, and the open in OpenDevice then fails and is logged.
int ChooseJoystick() {
    const int count = SDL_NumJoysticks();
    Log::Debug("%d possible joysticks", count);
    for (int i = 0; i < count; i++) {
        const char* name = SDL_JoystickNameForIndex(i);
        Log::Debug("[%d] %s", i, name ? name : "<no name found>");
    }
    in_joystickNo = Cvar_Get("in_joystickNo", "0", Cvar::NONE);
    if (in_joystickNo->intValue < 0 || in_joystickNo->intValue >= count)
        Cvar_Set("in_joystickNo", "0");
    in_joystickUseAnalog = Cvar_Get("in_joystickUseAnalog", "0", Cvar::NONE);
    return in_joystickNo->intValue;
}

void OpenDevice() {
    const int index = ChooseJoystick();
    stick = SDL_JoystickOpen(index);
    if (!stick) {
        Log::Debug("No joystick opened: %s.", SDL_GetError());
        return;
    }
    // A controller left open would be read in place of the new device.
    if (gamepad)
        CloseGamepad();
    // The joystick handle stays open beside the controller one. If SDL has no mapping for the
    // device, or the controller does not open, gamepad stays null and the device is polled as a
    // plain joystick.
    if (SDL_IsGameController(index)) {
        gamepad = SDL_GameControllerOpen(index);
        if (gamepad)
            Cvar_Set("in_gameControllerAvailable", "1");
    }
    const auto yesNo = [](bool yes) { return yes ? "Yes" : "No"; };
    Log::Debug("Joystick %d opened", index);
    Log::Debug("Name:    %s", SDL_JoystickName(stick) ? SDL_JoystickName(stick) : "");
    Log::Debug("Axes:    %d", SDL_JoystickNumAxes(stick));
    Log::Debug("Hats:    %d", SDL_JoystickNumHats(stick));
    Log::Debug("Buttons: %d", SDL_JoystickNumButtons(stick));
    Log::Debug("Balls: %d", SDL_JoystickNumBalls(stick));
    Log::Debug("Use Analog: %s", yesNo(in_joystickUseAnalog->intValue != 0));
    Log::Debug("Use SDL2 GameController mappings: %s", yesNo(gamepad != nullptr));
}

/// Queues a key's press or release when its state changed, and remembers the state.
void UpdateButton(bool& down, bool pressed, keyNum_t key) {
    if (pressed != down) {
        QueueKeyEvent(key, pressed);
        down = pressed;
    }
}

void ControllerButtons() {
    for (int button = 0; button < MAX_CONTROLLER_BUTTONS; button++) {
        const auto sdlButton = static_cast<SDL_GameControllerButton>(button);
        const bool pressed = SDL_GameControllerGetButton(gamepad, sdlButton) != 0;
        // Compared before UpdateButton, which overwrites the remembered state; after it no change
        // would be seen and nothing logged.
        if (pressed != stick_state.buttonDown[button] && in_gameControllerDebug.Get())
            Log::Notice("GameController button %s = %s", SDL_GameControllerGetStringForButton(sdlButton),
                        pressed ? "Pressed" : "Released");
        // Adding the index relies on the key numbers from K_CONTROLLER_A following the order of
        // SDL's button enumeration.
        UpdateButton(stick_state.buttonDown[button], pressed, keyNum_t(K_CONTROLLER_A + button));
    }
}

} // namespace

// Queues one stick axis, scaled and cut toward zero, or 0 inside the dead zone. With a threshold
// of 0.15 and a scale of 127, a reading of 16384 is about 0.5 and gives 63, while 3000 is about
// 0.09 and gives 0. Needs an open gamepad.
void IN_GameControllerAxis(SDL_GameControllerAxis axis, Sys::joystickAxis_t target, float scale) {
    const float f = SDL_GameControllerGetAxis(gamepad, axis) * AXIS_SCALE;
    const float threshold = in_joystickThreshold.Get();
    int value = 0;
    if (f <= -threshold || f >= threshold) {
        value = static_cast<int>(f * scale);
        if (in_gameControllerDebug.Get())
            Log::Notice("GameController axis %i = %f", static_cast<int>(axis), f);
    }
    QueueAxis(target, value);
}

// Treats a trigger as a key and returns its bit while it is held, else 0. It only reads
// heldAxisBits; the caller stores the combined result. With a dead zone of 0.5 a reading of 20000,
// about 0.61, is held, and one of 16000, about 0.49, is not.
uint32_t IN_GameControllerAxisToButton(SDL_GameControllerAxis axis, keyNum_t key) {
    const uint32_t bit = 1u << axis;
    const float f = SDL_GameControllerGetAxis(gamepad, axis) * AXIS_SCALE;
    const bool held = f > in_gameControllerTriggerDeadzone.Get();
    const bool wasHeld = (stick_state.heldAxisBits & bit) != 0;
    if (held != wasHeld) {
        QueueKeyEvent(key, held);
        if (in_gameControllerDebug.Get())
            Log::Notice("GameController axis = %s to key = G:0x%02x(%s), value = %f",
                        SDL_GameControllerGetStringForAxis(axis), static_cast<int>(key),
                        Keyboard::KeyToString(Keyboard::Key::FromKeynum(key)), f);
    }
    return held ? bit : 0;
}

namespace {

void PollGameController() {
    SDL_GameControllerUpdate();
    ControllerButtons();
    IN_GameControllerAxis(SDL_CONTROLLER_AXIS_LEFTX, 0, 127);
    // SDL reports a stick pushed up as negative, so the negative scale makes up positive: -32767
    // becomes 127.
    IN_GameControllerAxis(SDL_CONTROLLER_AXIS_LEFTY, 1, -127);
    IN_GameControllerAxis(SDL_CONTROLLER_AXIS_RIGHTX, 4, -127);
    IN_GameControllerAxis(SDL_CONTROLLER_AXIS_RIGHTY, 5, 127);
    // The assignment happens after both calls, so each trigger is compared with the bits of the
    // previous poll, whichever call runs first.
    stick_state.heldAxisBits = IN_GameControllerAxisToButton(SDL_CONTROLLER_AXIS_TRIGGERLEFT, K_CONTROLLER_LT) |
                               IN_GameControllerAxisToButton(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, K_CONTROLLER_RT);
}

void PollBalls() {
    int dx = 0, dy = 0;
    for (int ball = 0; ball < SDL_JoystickNumBalls(stick); ball++) {
        int ballX = 0, ballY = 0;
        // SDL gives the motion since the last call, so the sums are relative and no earlier
        // position has to be kept.
        SDL_JoystickGetBall(stick, ball, &ballX, &ballY);
        dx += ballX;
        dy += ballY;
    }
    if (dx || dy) {
        // Doubles all but the smallest steps, each axis by itself: 1 stays 1, 2 becomes 4 and -3
        // becomes -6.
        const auto faster = [](int delta) { return std::abs(delta) > 1 ? delta * 2 : delta; };
        Com_QueueEvent(std::make_unique<Sys::MouseEvent>(faster(dx), faster(dy)));
    }
}

/// The offsets among a hat's four keys (up, right, down, left) that a hat value holds, in the order to send them.
std::vector<int> HatDirections(uint8_t value) {
    switch (value) {
    case SDL_HAT_UP: return {0};
    case SDL_HAT_RIGHT: return {1};
    case SDL_HAT_DOWN: return {2};
    case SDL_HAT_LEFT: return {3};
    case SDL_HAT_RIGHTUP: return {0, 1};
    case SDL_HAT_RIGHTDOWN: return {2, 1};
    case SDL_HAT_LEFTUP: return {0, 3};
    case SDL_HAT_LEFTDOWN: return {2, 3};
    // A centred hat holds no direction, so it yields no keys.
    default: return {};
    }
}

void PollHats() {
    // Each hat takes eight bits, so MAX_HATS of 4 fills the word exactly. Hat 1 pointing up, with
    // SDL_HAT_UP being 1, is 0x0100. Hats the device lacks stay 0 and never differ.
    uint32_t hats = 0;
    const int count = std::min(SDL_JoystickNumHats(stick), MAX_HATS);
    for (int hat = 0; hat < count; hat++)
        hats |= uint32_t{SDL_JoystickGetHat(stick, hat)} << (hat * 8);
    if (hats == stick_state.lastHats)
        return;
    for (int hat = 0; hat < MAX_HATS; hat++) {
        const auto before = static_cast<uint8_t>(stick_state.lastHats >> (hat * 8));
        const auto now = static_cast<uint8_t>(hats >> (hat * 8));
        if (before == now)
            continue;
        // All old directions are released before the new ones are pressed, even those that stay
        // held. When hat 0 goes from up to right-up, Joy(29) is released, then Joy(29) and Joy(30)
        // are pressed.
        for (int offset : HatDirections(before))
            QueueKeyEvent(hat_keys[hat * 4 + offset], false);
        for (int offset : HatDirections(now))
            QueueKeyEvent(hat_keys[hat * 4 + offset], true);
    }
    stick_state.lastHats = hats;
}

/// Returns the directions held, for digital mode.
uint32_t PollAxes(bool analog) {
    uint32_t held = 0;
    const float threshold = in_joystickThreshold.Get();
    const int count = std::min(SDL_JoystickNumAxes(stick), MAX_AXES);
    for (int axis = 0; axis < count; axis++) {
        const int v = SDL_JoystickGetAxis(stick, axis);
        const float f = v * AXIS_SCALE;
        if (analog) {
            // Analog mode queues the device's own value, not the fraction; the fraction only
            // decides whether the value counts as 0.
            const int value = std::abs(v) * AXIS_SCALE < threshold ? 0 : v;
            if (axis < MAX_JOYSTICK_EVENT_AXES && value != stick_state.lastAxisValue[axis]) {
                QueueAxis(axis, value);
                stick_state.lastAxisValue[axis] = value;
            }
        } else if (f < -threshold) {
            // Two bits for each axis, the negative direction first, so 16 axes fill 32 bits. Axis
            // 1 pushed to its positive side sets bit 3, which joy_keys maps to K_DOWNARROW.
            held |= 1u << (2 * axis);
        } else if (f > threshold) {
            held |= 1u << (2 * axis + 1);
        }
    }
    return held;
}

/// Presses and releases the keys of the directions that changed; axes 8 and above have none.
void UpdateAxisKeys(uint32_t held) {
    for (int bit = 0; bit < static_cast<int>(joy_keys.size()); bit++) {
        const bool now = held & (1u << bit);
        if (now != ((stick_state.heldAxisBits & (1u << bit)) != 0))
            QueueKeyEvent(joy_keys[bit], now);
    }
    stick_state.heldAxisBits = held;
}

void PollJoystick() {
    SDL_JoystickUpdate();
    PollBalls();
    const int buttons = std::min(SDL_JoystickNumButtons(stick), MAX_BUTTONS);
    for (int button = 0; button < buttons; button++)
        UpdateButton(stick_state.buttonDown[button], SDL_JoystickGetButton(stick, button) != 0,
                     keyNum_t(K_JOY1 + button));
    PollHats();
    const bool analog = in_joystickUseAnalog && in_joystickUseAnalog->intValue;
    const uint32_t held = PollAxes(analog);
    // Analog mode reports through axis events instead, and PollAxes returns 0 for it.
    if (!analog)
        UpdateAxisKeys(held);
}

} // namespace

// The controller is tested first because stick is open as well when gamepad is. With neither open
// nothing happens.
void IN_JoyMove() {
    if (gamepad)
        PollGameController();
    else if (stick)
        PollJoystick();
}

void IN_InitJoystick() {
    CloseStick();
    // Latched before the read, so that a changed setting is taken up when input starts.
    Cvar::Latch(in_joystick);
    if (!in_joystick.Get()) {
        Log::Debug("Joystick is not active.");
        if (!gamepad)
            Log::Debug("Gamepad is not active.");
    } else if (!StartJoystickSubsystem()) {
        Log::Debug("------------------------------------");
        return;
    } else {
        OpenDevice();
    }
    Log::Debug("------------------------------------");
}

void IN_ShutdownJoystick() {
    if (gamepad)
        CloseGamepad();
    // Both handles are closed before the subsystem quits, as SDL must not be given them
    // afterwards.
    CloseStick();
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}
