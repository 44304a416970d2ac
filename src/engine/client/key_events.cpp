/*
 * Routes input events according to their kind and to cls.keyCatchers, which tells who wants the
 * keys and the mouse. CL_KeyEvent splits key events into releases, repeats and presses. A press
 * passes through the built-in shortcuts, the console, cgame and the bindings in that order, and
 * stops at the first that takes it. Key_ClearStates follows whatever toggles the console or runs a
 * shortcut, so that no key remains held across the change.
 */
#include "engine/client/key_events.h"

#include "abi/client_state.h"
#include "common/errors.h"
#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/cl.h"
#include "engine/client/cls.h"
#include "engine/client/console/console.h"
#include "engine/core/command_buffer.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/key_state.h"

namespace {

bool ConsoleIsOpen() {
    return cls.keyCatchers & KEYCATCH_CONSOLE;
}

/// Shortcuts run after the held keys are let go, so that no button stays pressed behind them.
bool RunShortcut(std::string_view command) {
    Key_ClearStates();
    Cmd::BufferCommandText(command);
    return true;
}

// Repeats skip the shortcuts and the bindings, so holding a key does not run its binding again. A
// name that the key lacks is invalid and passed over.
void KeyRepeat(const Sys::KeyEvent& event) {
    for (const Keyboard::Key key : event.keyIds) {
        if (!key.IsValid())
            continue;
        if (ConsoleIsOpen())
            Console_Key(key);
        else
            cgvm.CGameKeyDownEvent(key, true);
    }
}

void KeyPress(const Sys::KeyEvent& event) {
    // Marked before the shortcuts are tried: a shortcut clears the held keys, and marking
    // afterwards would leave this one down.
    Keyboard::MarkKeyDown(event.keyIds[0]);
    Keyboard::MarkKeyDown(event.keyIds[1]);
    // The || stops at the first name that matches, so one press runs a shortcut once.
    if (DetectBuiltInShortcut(event.keyIds[0]) || DetectBuiltInShortcut(event.keyIds[1]))
        return;
    if (ConsoleIsOpen()) {
        Console_Key(event.keyIds[0]);
        Console_Key(event.keyIds[1]);
        return;
    }
    // Both names are offered, even when the first is taken.
    const bool firstTaken = cgvm.CGameKeyDownEvent(event.keyIds[0], false);
    const bool secondTaken = cgvm.CGameKeyDownEvent(event.keyIds[1], false);
    // Bindings run only if cgame took neither name, the client is not disconnected and no menu is
    // catching keys.
    if (firstTaken || secondTaken || cls.state == ConnectionState::DISCONNECTED || (cls.keyCatchers & KEYCATCH_UI_KEY))
        return;
    Keyboard::BufferBinding(event.keyIds[0], event.time);
    Keyboard::BufferBinding(event.keyIds[1], event.time);
}

} // namespace

void CL_KeyEvent(const Sys::KeyEvent& event) {
    if (!event.down) {
        CL_KeyUpEvent(event.keyIds[0], static_cast<unsigned>(event.time));
        CL_KeyUpEvent(event.keyIds[1], static_cast<unsigned>(event.time));
    } else if (event.repeat) {
        KeyRepeat(event);
    } else {
        KeyPress(event);
    }
}

bool DetectBuiltInShortcut(Keyboard::Key key) {
    if (Keyboard::IsHeld(K_COMMAND)) {
        if (key == Keyboard::Key::FromCharacter('f'))
            return RunShortcut("toggle r_fullscreen; vid_restart");
        if (key == Keyboard::Key::FromCharacter('q'))
            return RunShortcut("quit");
        if (key == K_TAB)
            return RunShortcut("minimize");
    }
    if (Keyboard::IsHeld(K_SHIFT) && key == K_ESCAPE) {
        Con_ToggleConsole_f();
        Key_ClearStates();
        return true;
    }
    return false;
}

void CL_KeyUpEvent(Keyboard::Key key, unsigned time) {
    if (!key.IsValid())
        return;
    // Done even while the console is open; otherwise a key pressed before it opened would stay
    // held.
    Keyboard::MarkKeyUp(key, time);
    if (!ConsoleIsOpen())
        cgvm.CGameKeyUpEvent(key);
}

void CL_ConsoleKeyEvent() {
    Con_ToggleConsole_f();
    Key_ClearStates();
}

void CL_CharEvent(int codePoint) {
    // The platform's function keys type these.
    if (codePoint >= 0xF700 && codePoint <= 0xF8FF)
        return;
    const bool toConsole = ConsoleIsOpen() || cls.state == ConnectionState::DISCONNECTED;
    // Control characters and DEL (127) do not edit the line, but cgame still receives them below.
    if (toConsole && codePoint >= ' ' && codePoint != 127) {
        // Overstrike removes the character at the cursor first, so the new one replaces it.
        if (overstrikeModeOn)
            g_consoleField.DeleteNext(1);
        g_consoleField.AddChar(static_cast<char32_t>(codePoint));
    }
    cgvm.CGameCharacterEvent(codePoint);
}

void CL_MouseEvent(int dx, int dy) {
    if (cls.keyCatchers & KEYCATCH_UI_MOUSE)
        cgvm.CGameMouseEvent(dx, dy);
    else
        cl.mouseMotion[cl.mouseIndex] += glm::ivec2(dx, dy);
}

void CL_JoystickEvent(int axis, int value) {
    // The cast turns a negative axis into a huge number (-1 becomes 4294967295), so one comparison
    // refuses both ends.
    if (static_cast<unsigned>(axis) >= cl.joystickAxis.size())
        Sys::Drop("CL_JoystickEvent: bad axis %i", axis);
    // The latest value replaces the former one, whereas mouse motion is summed.
    cl.joystickAxis[axis] = value;
}
