/*
 * Holds the console's shared state and the commands that toggle, clear, dump, search and grep it.
 * The commands take their arguments from Cmd_Argc and Cmd_Argv and work on consoleState.lines; the
 * searches only set scrollLineIndex, and the slide towards it is left to the frame code. Toggling
 * changes nothing but the KEYCATCH_CONSOLE bit, whereas Con_Close resets the open state as well.
 * Con_Init and Con_RemoveCommands use the same table, so what one adds the other removes.
 */
#include "engine/client/console/console.h"

#include <ctime>

#include "abi/client_state.h"
#include "engine/client/cls.h"
#include "engine/client/console/cvars.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_command.h"
#include "engine/core/log.h"
#include "engine/filesystem/handles.h"

console_t consoleState;
Console::Field g_consoleField;
int g_console_field_width = 78;
bool overstrikeModeOn = false;

namespace {

constexpr size_t MAX_DUMP_PATH = 1023;
constexpr size_t MAX_GREP_PIECE = 4095;

void ClearInputLine() {
    g_consoleField.Clear();
}

void FitInputLine() {
    // The field gets a width of at least 1, whatever g_console_field_width holds.
    g_consoleField.SetWidth(std::max(1, g_console_field_width));
}

// Changes only the bytes A to Z, so UTF-8 sequences pass through intact and the locale plays no
// part.
std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

/// The arguments from the first on, lowered as the lines that they are compared with.
std::vector<std::string> SearchTerms() {
    std::vector<std::string> terms;
    for (int i = 1; i < Cmd_Argc(); i++)
        terms.push_back(LowerAscii(Cmd_Argv(i)));
    return terms;
}

// One matching term is enough. Colour codes are stripped first, since a code inside a word would
// split it and hide the match.
bool LineMatches(std::string_view line, const std::vector<std::string>& terms) {
    const std::string plain = LowerAscii(Color::StripColors(line));
    for (const std::string& term : terms) {
        if (plain.find(term) != std::string::npos)
            return true;
    }
    return false;
}

void Con_Clear_f() {
    consoleState.lines.clear();
    consoleState.scrollLineIndex = -1;
    consoleState.scrollPosition = -1;
}

std::string DumpPath() {
    if (Cmd_Argc() == 2)
        return ("condump/" + Cmd_Argv(1)).substr(0, MAX_DUMP_PATH);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof(name), "%Y%m%d-%H%M%S%z.txt", &local);
    return std::string("condump/") + name;
}

void Con_Dump_f() {
    if (Cmd_Argc() > 2) {
        Cmd_PrintUsage("[<filename>]");
        return;
    }
    const std::string path = DumpPath();
    const fileHandle_t file = FS_FOpenFileWrite_internal(path, false);
    if (!file) {
        Log::Warn("couldn't open.");
        return;
    }
    Log::Notice("Dumped console text to %s.", path);
    for (const std::string& line : consoleState.lines)
        FS_Write(Color::StripColors(line) + '\n', file);
    FS_FCloseFile(file);
}

void Con_Search_f() {
    if (Cmd_Argc() < 2) {
        Cmd_PrintUsage("<string>…");
        return;
    }
    const std::vector<std::string> terms = SearchTerms();
    const auto& lines = consoleState.lines;
    // A reference, so a match moves the scroll target; without a match it stays where it was.
    int& index = consoleState.scrollLineIndex;
    if (Cmd_Argv(0) == "searchDown") {
        for (int i = index + 1; i < static_cast<int>(lines.size()); i++) {
            if (LineMatches(lines[i], terms)) {
                index = i;
                return;
            }
        }
        return;
    }
    for (int i = std::min(index, static_cast<int>(lines.size())) - 1; i >= 0; i--) {
        if (LineMatches(lines[i], terms)) {
            index = i;
            return;
        }
    }
}

void Con_Grep_f() {
    if (Cmd_Argc() != 2) {
        Cmd_PrintUsage("<string>");
        return;
    }
    const std::vector<std::string> terms = SearchTerms();
    // A listing: lines that are alike are all meant.
    const Log::Logger listing = Log::defaultLogger.WithoutSuppression();
    for (const std::string& line : consoleState.lines) {
        if (!LineMatches(line, terms))
            continue;
        size_t start = 0;
        // Runs at least once, so that an empty line that matches is listed too. A line of 5000
        // bytes goes out as pieces of 4095 and 905.
        do {
            listing.Notice(std::string_view(line).substr(start, MAX_GREP_PIECE));
            start += MAX_GREP_PIECE;
        } while (start < line.size());
    }
}

} // namespace

namespace {

constexpr LegacyCommand CONSOLE_COMMANDS[] = {
    {"toggleConsole", Con_ToggleConsole_f}, {"clear", Con_Clear_f}, {"condump", Con_Dump_f}, {"search", Con_Search_f},
    {"searchDown", Con_Search_f},           {"grep", Con_Grep_f},
};

} // namespace

void Con_Init() {
    Cmd_AddCommands(CONSOLE_COMMANDS);
    ClearInputLine();
    FitInputLine();
}

void Con_RemoveCommands() {
    Cmd_RemoveCommands(CONSOLE_COMMANDS);
}

void Con_ToggleConsole_f() {
    if (con_autoclear->intValue)
        ClearInputLine();
    FitInputLine();
    // isOpened follows the bit once a frame, so a second toggle before that repeats the first
    // instead of undoing it.
    if (consoleState.isOpened)
        cls.keyCatchers &= ~KEYCATCH_CONSOLE;
    else
        cls.keyCatchers |= KEYCATCH_CONSOLE;
}

void Con_Close() {
    if (!com_cl_running || !com_cl_running->intValue)
        return;
    ClearInputLine();
    cls.keyCatchers &= ~KEYCATCH_CONSOLE;
    consoleState.isOpened = false;
    consoleState.openFraction = 0;
}
