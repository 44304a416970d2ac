/*
 * Turns key presses into edits of g_consoleField, moves of the scroll line, or a run of the typed
 * line. Console_Key reads the modifiers once and sends a press to ControlCharacter, KeypadKey or
 * KeyNumber, and the keypad keys that act are passed on to KeyNumber under their plain names.
 * Scrolling goes through the Con_Scroll functions, which compute a new index from plain numbers
 * and touch no state; the small wrappers feed them from consoleState and store the result as the
 * target.
 */
#include <SDL.h>

#include <algorithm>

#include "abi/client_state.h"
#include "common/utf8.h"
#include "engine/client/cls.h"
#include "engine/client/console/console.h"
#include "engine/client/console/cvars.h"
#include "engine/client/screen.h"
#include "engine/core/command_buffer.h"
#include "engine/core/log.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/key_state.h"

namespace {

int LineCount() {
    return static_cast<int>(consoleState.lines.size());
}

void ScrollTo(int line) {
    consoleState.scrollLineIndex = line;
}

void ScrollDown(int by) {
    ScrollTo(Con_ScrollDown(consoleState.scrollLineIndex, by, LineCount()));
}

void ScrollUp(int by) {
    ScrollTo(Con_ScrollUp(consoleState.scrollLineIndex, by, consoleState.visibleLines, LineCount()));
}

// Rounds down, so 21 visible lines give 10, and a console of one line does not move at all.
int HalfPage() {
    return consoleState.visibleLines / 2;
}

void Paste() {
    const std::string text = CL_GetClipboardData();
    for (size_t i = 0; i < text.size();) {
        // A sequence cut off at the end of the clipboard is shortened to the bytes that are left,
        // so that i never passes the end.
        const size_t width = std::min(Str::UTF8Width(text[i]), text.size() - i);
        const int codePoint = G_UTF8_CodePoint(std::string_view(text).substr(i, width));
        i += width;
        // Line breaks and tabs are dropped here as well, so pasting several lines joins them into
        // one and runs nothing.
        if (codePoint < ' ' || codePoint == 127)
            continue;
        if (overstrikeModeOn)
            g_consoleField.DeleteNext(1);
        g_consoleField.AddChar(static_cast<char32_t>(codePoint));
    }
}

void RunLine() {
    // From 2 on, the view stays where the player scrolled it, even when a line is run.
    if (con_scrollLock->intValue < 2)
        ScrollTo(consoleState.LastLineIndex());
    // The echo is logged before the command runs, so that it stands above the command's own
    // output.
    Log::Dispatch({"]" + Str::UTF32To8(g_consoleField.Text())}, Log::TO_ALL);
    g_consoleField.RunCommand(cls.state == ConnectionState::ACTIVE ? cl_consoleCommand->text : "");
    if (cls.state == ConnectionState::DISCONNECTED)
        SCR_UpdateScreen();
}

/// The editing commands under CTRL and a letter.
void ControlCharacter(int character) {
    Console::Field& field = g_consoleField;
    switch (character) {
    case 'a': field.CursorStart(); break;
    case 'c':
    case 'u': field.Clear(); break;
    case 'd': field.DeleteNext(1); break;
    case 'e': field.CursorEnd(); break;
    // Deletes from the cursor to the end: with 10 characters and the cursor at 4, that is 6.
    case 'k': field.DeleteNext(field.Text().size() - field.Cursor()); break;
    case 'l': Cmd::BufferCommandText("clear"); break;
    case 'n': field.HistoryNext(); break;
    case 'p': field.HistoryPrev(); break;
    case 'v': Paste(); break;
    default: break;
    }
}

/// The wheel scrolls, with SHIFT walks the history, and with CTRL goes a page further.
void Wheel(bool up, bool ctrl, bool shift) {
    if (shift) {
        up ? g_consoleField.HistoryPrev() : g_consoleField.HistoryNext();
        return;
    }
    // Both directions share one path. With 20 visible lines the wheel moves 10, and with CTRL 10
    // and then 20 more.
    const auto scroll = up ? ScrollUp : ScrollDown;
    scroll(HalfPage());
    if (ctrl)
        scroll(consoleState.visibleLines);
}

void KeyNumber(int number, bool ctrl, bool shift) {
    Console::Field& field = g_consoleField;
    switch (number) {
    case K_TAB: field.AutoComplete(); break;
    case K_ENTER:
    case K_KP_ENTER: RunLine(); break;
    case K_ESCAPE:
        if (cls.keyCatchers & KEYCATCH_CONSOLE)
            Con_ToggleConsole_f();
        break;
    case K_UPARROW: field.HistoryPrev(); break;
    case K_DOWNARROW: field.HistoryNext(); break;
    case K_PGUP: ScrollUp(HalfPage()); break;
    case K_PGDN: ScrollDown(HalfPage()); break;
    case K_HOME:
        if (ctrl)
            ScrollTo(Con_ScrollToTop(consoleState.scrollLineIndex, consoleState.lastReadLineIndex,
                                     consoleState.visibleLines, LineCount()));
        else
            field.CursorStart();
        break;
    case K_END:
        if (ctrl)
            ScrollTo(consoleState.LastLineIndex());
        else
            field.CursorEnd();
        break;
    case K_MWHEELUP: Wheel(true, ctrl, shift); break;
    case K_MWHEELDOWN: Wheel(false, ctrl, shift); break;
    case K_BACKSPACE: field.DeletePrev(1); break;
    case K_DEL: field.DeleteNext(1); break;
    case K_LEFTARROW: field.CursorLeft(); break;
    case K_RIGHTARROW: field.CursorRight(); break;
    case K_INS:
        if (shift)
            Paste();
        else
            overstrikeModeOn = !overstrikeModeOn;
        break;
    default: break;
    }
}

/// With Num Lock off, the keypad's arrows and pages act as the keys that they are marked with.
void KeypadKey(int number, bool ctrl, bool shift) {
    if (SDL_GetModState() & KMOD_NUM)
        return;
    switch (number) {
    case K_KP_UPARROW: return KeyNumber(K_UPARROW, ctrl, shift);
    case K_KP_DOWNARROW: return KeyNumber(K_DOWNARROW, ctrl, shift);
    case K_KP_PGUP: return KeyNumber(K_PGUP, ctrl, shift);
    case K_KP_PGDN: return KeyNumber(K_PGDN, ctrl, shift);
    // On the keypad, Home and End act only with CTRL, as scroll keys; without it they leave the
    // cursor alone.
    case K_KP_HOME:
        if (ctrl)
            KeyNumber(K_HOME, ctrl, shift);
        return;
    case K_KP_END:
        if (ctrl)
            KeyNumber(K_END, ctrl, shift);
        return;
    default: return;
    }
}

// The range test needs the key numbers from K_KP_HOME to K_KP_PGDN to be in one run. Insert,
// Delete and Equals are caught here too and then do nothing, as KeypadKey has no case for them.
bool IsKeypadEditingKey(int number) {
    return (number >= K_KP_HOME && number <= K_KP_PGDN) || number == K_KP_INS || number == K_KP_DEL ||
           number == K_KP_EQUALS;
}

} // namespace

int Con_ScrollDown(int position, int by, int lineCount) {
    const int moved = position + by;
    return moved >= lineCount ? lineCount - 1 : moved;
}

int Con_ScrollUp(int position, int by, int visibleLines, int lineCount) {
    if (lineCount < visibleLines)
        return position;
    const int moved = position - by;
    return moved <= visibleLines ? visibleLines - 1 : moved;
}

int Con_ScrollToTop(int position, int lastReadLine, int visibleLines, int lineCount) {
    // With fewer lines than fit, the top is the last line.
    const int top = std::min(visibleLines - 1, lineCount - 1);
    if (lastReadLine == 0 || position <= lastReadLine + std::min(visibleLines, lineCount - 1))
        return top;
    return std::min(visibleLines + lastReadLine, lineCount - 1);
}

void Console_Key(Keyboard::Key key) {
    if (Keyboard::IsHeld(K_ALT) || Keyboard::IsHeld(K_COMMAND) || Keyboard::IsHeld(K_MODE) ||
        Keyboard::IsHeld(K_WINDOWS))
        return;
    const bool ctrl = Keyboard::IsHeld(K_CTRL);
    const bool shift = Keyboard::IsHeld(K_SHIFT);
    switch (key.kind()) {
    case Keyboard::Key::Kind::CHARACTER:
        // A character without CTRL has no effect here.
        if (ctrl)
            ControlCharacter(key.id());
        break;
    case Keyboard::Key::Kind::KEYNUM:
        if (IsKeypadEditingKey(key.id()))
            KeypadKey(key.id(), ctrl, shift);
        else
            KeyNumber(key.id(), ctrl, shift);
        break;
    default: break;
    }
}
