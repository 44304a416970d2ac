#include "engine/app/terminal_output.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "common/cvar_flags.h"
#include "common/utf8.h"
#include "engine/app/ansi_color.h"
#include "engine/core/cvar.h"
#include "engine/core/immortal.h"
#include "engine/core/log.h"
#include "engine/core/log_target.h"

namespace {

constexpr std::string_view PROMPT = "]";
constexpr std::string_view ERASE_ONE = "\b \b";

std::atomic<bool> ansiColor = true;
Cvar::Callback<Cvar::Cvar<bool>> com_ansiColor("com_ansiColor", "", Cvar::NONE, true,
                                               [](bool value) { ansiColor = value; });

/// The input line is a copy, so that a thread that logs never reads the field while the main thread edits it.
struct Screen {
    /// Recursive, because a crash in here is logged too.
    std::recursive_mutex mutex;
    /// Character mode is active: the input line is drawn below the output.
    bool ttycon_on = false;
    std::u32string inputLine;
};

/// A terminal shares the non-blocking mode of standard input, so it can take part of a text, or none. Returns 0 or
/// an error number.
int WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        if (const ssize_t written = write(fd, text.data(), text.size()); written >= 0) {
            text.remove_prefix(written);
        } else if (errno == EAGAIN) {
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, -1);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

void WriteToStdout(std::string_view text) {
    if (const int error = WriteAll(STDOUT_FILENO, text))
        Log::Dispatch({Str::Format("Error writing to the terminal: %d", error)}, Log::TO_CONSOLE | Log::TO_FILE);
}

/// The input line as drawn: a line recalled from the history file may hold anything, so it is escaped as log
/// lines are.
std::string ShownInput(const Screen& screen) {
    return std::string(PROMPT) + Str::EscapeControlCharacters(Str::UTF32To8(screen.inputLine));
}

void CON_Hide(const Screen& screen) {
    std::string erase;
    for (size_t i = 0; i < Str::UTF8To32(ShownInput(screen)).size(); i++)
        erase += ERASE_ONE;
    WriteToStdout(erase);
}

void CON_Show(const Screen& screen) {
    WriteToStdout(ShownInput(screen));
}

/// Log lines may carry what others wrote, such as a player's name, so they cannot drive the terminal.
class TTYTarget final : public Log::Target {
public:
    bool Process(const std::vector<Log::Event>& lines) override {
        for (const Log::Event& line : lines)
            CON_Print(Str::EscapeControlCharacters(line.text) + '\n');
        return true;
    }
};

[[maybe_unused]] const Log::Target* const replacedTarget = Log::SetTarget(Log::Slot::TERMINAL, &Immortal<TTYTarget>());

} // namespace

void CON_Print(std::string_view text) {
    Screen& screen = Immortal<Screen>();
    const std::lock_guard lock(screen.mutex);
    if (!screen.ttycon_on) {
        WriteAll(STDERR_FILENO, text);
        return;
    }

    // Colour translation stops at a zero byte, which would lose the newline.
    std::string printable(text);
    std::erase(printable, '\0');
    CON_Hide(screen);
    WriteAll(STDERR_FILENO, ansiColor ? ColorCodesToAnsi(printable) : printable);
    CON_Show(screen);
}

void CON_SetCharacterMode(bool on) {
    Screen& screen = Immortal<Screen>();
    const std::lock_guard lock(screen.mutex);
    if (screen.ttycon_on && !on)
        CON_Hide(screen);
    screen.ttycon_on = on;
}

void CON_SetInputLine(std::u32string text) {
    Screen& screen = Immortal<Screen>();
    const std::lock_guard lock(screen.mutex);
    CON_Hide(screen);
    screen.inputLine = std::move(text);
    CON_Show(screen);
}

void CON_FinishInputLine() {
    Screen& screen = Immortal<Screen>();
    const std::lock_guard lock(screen.mutex);
    screen.inputLine.clear();
    WriteToStdout("\n");
    CON_Show(screen);
}
