/*
 * Gathers outside input and turns it into calls and commands. Com_EventLoop takes queued events,
 * polls standard input and delivers packets until nothing more turns up. Typed lines are only
 * collected meanwhile; Com_RunCommands moves them to the command buffer and runs it, so a line
 * runs only after a pass of the event loop has picked it up.
 */
#include "engine/app/event_loop.h"

#include <string>
#include <vector>

#include "common/errors.h"
#include "common/text.h"
#include "engine/app/terminal.h"
#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/key_events.h"
#include "engine/core/clock.h"
#include "engine/core/command_buffer.h"
#include "engine/core/console_field.h"
#include "engine/core/event_queue.h"
#include "engine/core/frame_state.h"
#include "engine/core/log.h"
#include "engine/network/packet.h"
#include "engine/server/server.h"
#include "engine/sys/input/events.h"

namespace {

/// Standard input waits while this many lines do, so that an endless script cannot hold up the frame.
constexpr size_t MAX_TYPED_LINES = 4096;

/// Lines go to the front of the command buffer, so to keep their order they must go there together.
std::vector<std::string> typedLines;

// Queued events come first. Standard input is polled only once the queue is empty, and the second
// take picks up whatever that has queued. Null means that nothing is waiting.
std::unique_ptr<Sys::EventBase> Com_GetEvent() {
    if (std::unique_ptr<Sys::EventBase> event = Com_TakeEvent())
        return event;

    if (typedLines.size() < MAX_TYPED_LINES)
        CON_Input_TTY();
    return Com_TakeEvent();
}

void HandleConsoleInput(const Sys::ConsoleInputEvent& event) {
    for (const std::string_view line : Str::Split(event.text, '\n'))
        typedLines.emplace_back(Str::UpToNul(line));
}

/// The mouse's motion of one pass of the loop, which goes on as one event.
struct MotionSum {
    int dx = 0, dy = 0;
    bool used = false;

    void Add(const Sys::MouseEvent& event) {
        dx += event.dx;
        dy += event.dy;
        used = true;
    }
};

void HandleEvent(const Sys::EventBase& event, MotionSum& motion) {
    using Sys::EventType;
    switch (event.type) {
    case EventType::CONSOLE_KEY: return CL_ConsoleKeyEvent();
    case EventType::KEY: return CL_KeyEvent(event.As<Sys::KeyEvent>());
    case EventType::CHAR: return CL_CharEvent(event.As<Sys::CharEvent>().ch);
    case EventType::MOUSE: return motion.Add(event.As<Sys::MouseEvent>());
    case EventType::MOUSE_POS: {
        const auto& position = event.As<Sys::MousePosEvent>();
        return cgvm.CGameMousePosEvent(position.x, position.y);
    }
    case EventType::JOYSTICK: {
        const auto& joystick = event.As<Sys::JoystickEvent>();
        return CL_JoystickEvent(joystick.axis, joystick.value);
    }
    case EventType::CONSOLE_INPUT: return HandleConsoleInput(event.As<Sys::ConsoleInputEvent>());
    case EventType::FOCUS: return cgvm.CGameFocusEvent(event.As<Sys::FocusEvent>().focus);
    default: Sys::Error("Com_EventLoop: bad event type %s", static_cast<uint32_t>(event.type));
    }
}

// Each line goes ahead of those already in the buffer, so the list is emptied from its end: of "a"
// and "b", "b" is placed first, then "a" before it, and "a" runs first.
void BufferTypedLines() {
    for (; !typedLines.empty(); typedLines.pop_back()) {
        const std::string& line = typedLines.back();
        const bool marked = Console::HasCommandMark(line);
        // A marked line runs without its mark. Any other becomes the argument of the command in
        // `com_consoleCommand`: if that is "say", then "hello" runs as "say hello".
        const std::string text = marked ? line.substr(1) : com_consoleCommand.Get() + ' ' + line;
        Cmd::BufferCommandTextInternal(text, marked, nullptr, false);
    }
}

} // namespace

void Com_EventLoop() {
    MotionSum motion;
    while (true) {
        // A packet is delivered only when no event is left, so events that queue up during one
        // packet are handled before the next.
        if (const std::unique_ptr<Sys::EventBase> event = Com_GetEvent())
            HandleEvent(*event, motion);
        else if (!Net::DeliverNextPacket())
            break;
    }
    if (motion.used)
        CL_MouseEvent(motion.dx, motion.dy);
    Net::DeliverLoopbackPackets();
}

void Com_RunCommands() {
    // A drop can leave typed lines in the buffer, which newer ones must not overtake.
    static bool typedLinesBuffered = false;
    if (!typedLinesBuffered) {
        // Cleared only after the buffer has run. If a drop cuts that short, the flag stays true,
        // and the next call finishes the old lines and leaves newer ones for the call after it.
        typedLinesBuffered = !typedLines.empty();
        BufferTypedLines();
    }
    Cmd::ExecuteCommandBuffer();
    typedLinesBuffered = false;
}

void Com_TimedServerPacket(const netadr_t& from, msg_t& message) {
    if (!com_speeds->intValue)
        return SV_PacketEvent(from, message);
    const int start = Sys::Milliseconds();
    SV_PacketEvent(from, message);
    if (com_speeds->intValue == 3)
        Log::Notice("SV_PacketEvent time: %i", Sys::Milliseconds() - start);
}
