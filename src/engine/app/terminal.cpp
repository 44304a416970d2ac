#include "engine/app/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <utility>

#include "engine/app/platform.h"
#include "engine/app/terminal_keys.h"
#include "engine/app/terminal_output.h"
#include "engine/core/log.h"

namespace {

constexpr size_t READ_SIZE = 4096;

enum class Mode { OFF, CHARACTER, LINE };

std::atomic<Mode> mode = Mode::OFF;
std::atomic<bool> resumed = false;

/// The attributes to put back. They are read only once: on resuming, the terminal may still have ours.
termios TTY_tc;
/// The terminal's own erase character, from the attributes above.
char TTY_erase = 0;
Console::Field TTY_field;

/// Cleared at the end of line mode's input.
bool stdin_active = false;
/// What line mode has read since the last newline.
std::string unfinishedLine;

bool HaveCapableTerminal() {
    const std::string_view term = Sys::GetEnv("TERM");
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && isatty(STDERR_FILENO) && term != "raw" && term != "dumb";
}

void SetInputNonBlocking(bool on) {
    if (const int flags = fcntl(STDIN_FILENO, F_GETFL); flags >= 0)
        fcntl(STDIN_FILENO, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

/// A shell undoes this while the process is stopped.
void ApplyInputSettings() {
    SetInputNonBlocking(true);
    if (mode != Mode::CHARACTER)
        return;
    termios attributes = TTY_tc;
    attributes.c_lflag &= ~(ECHO | ICANON);
    attributes.c_iflag &= ~(INPCK | ISTRIP);
    attributes.c_cc[VMIN] = 1;
    attributes.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &attributes);
}

void CON_SigCont(int) {
    resumed = true;
}

/// Polls first, because whoever shares the input can make it block again at any time.
ssize_t ReadWaitingInput(char* buffer, size_t size) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 ? read(STDIN_FILENO, buffer, size) : -1;
}

std::optional<char> ReadByte() {
    char byte;
    return ReadWaitingInput(&byte, 1) == 1 ? std::optional(byte) : std::nullopt;
}

void HandleKey() {
    const TerminalKey key = ReadTerminalKey(ReadByte, TTY_erase);
    ApplyTerminalKey(key, TTY_field);
    if (key.kind == TerminalKey::Kind::ENTER)
        CON_FinishInputLine();
    else if (key.kind != TerminalKey::Kind::NONE)
        CON_SetInputLine(TTY_field.Text());
}

void ReadLines() {
    char buffer[READ_SIZE];
    const ssize_t count = ReadWaitingInput(buffer, sizeof buffer);
    if (count < 0)
        return;
    stdin_active = count > 0;

    // The end of the input ends its last line.
    const std::string_view text = stdin_active ? std::string_view(buffer, count) : "\n";
    const size_t lastNewline = text.rfind('\n');
    if (lastNewline == text.npos) {
        unfinishedLine += text;
        return;
    }
    unfinishedLine += text.substr(0, lastNewline);
    Com_QueueEvent(
        std::make_unique<Sys::ConsoleInputEvent>(std::exchange(unfinishedLine, text.substr(lastNewline + 1))));
}

} // namespace

void CON_Init_TTY() {
    // In the background, touching the terminal would otherwise stop the process.
    std::signal(SIGTTIN, SIG_IGN);
    std::signal(SIGTTOU, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = CON_SigCont;
    action.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &action, nullptr);

    if (HaveCapableTerminal() && tcgetattr(STDIN_FILENO, &TTY_tc) == 0) {
        TTY_erase = static_cast<char>(TTY_tc.c_cc[VERASE]);
        mode = Mode::CHARACTER;
        CON_SetCharacterMode(true);
    } else {
        Log::Notice("tty console mode disabled");
        mode = Mode::LINE;
        // If it was closed, its number will go to some file of ours.
        stdin_active = fcntl(STDIN_FILENO, F_GETFD) >= 0;
    }
    ApplyInputSettings();
}

void CON_Input_TTY() {
    if (resumed.exchange(false) && mode != Mode::OFF)
        ApplyInputSettings();

    if (mode == Mode::CHARACTER)
        HandleKey();
    else if (mode == Mode::LINE && stdin_active)
        ReadLines();
}

void CON_Shutdown_TTY() {
    if (mode.exchange(Mode::OFF) == Mode::CHARACTER) {
        CON_SetCharacterMode(false);
        tcsetattr(STDIN_FILENO, TCSADRAIN, &TTY_tc);
    }
    SetInputNonBlocking(false);
}
