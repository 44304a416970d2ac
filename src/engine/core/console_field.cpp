/*
 * Turns a console line into history browsing, completion and buffered commands. The field's text
 * is UTF-32 and is converted to UTF-8 for the history, the command buffer and the candidates.
 * HistoryPrev stashes what was typed, HistoryNext hands it back past the newest line, and
 * RunCommand drops it once the line is queued and recorded.
 */
#include "engine/core/console_field.h"

#include <algorithm>
#include <utility>

#include "common/command_args.h"
#include "common/cvar_flags.h"
#include "common/text.h"
#include "common/utf8.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/console_history.h"
#include "engine/core/log.h"

Cvar::Cvar<std::string> com_consoleCommand("com_consoleCommand", "", Cvar::NONE, "");

namespace Console {
namespace {

bool IsWhiteSpace(char32_t codePoint) {
    return codePoint == ' ' || codePoint == '\t' || codePoint == '\n' || codePoint == '\r';
}

/// What follows the last separator.
std::string_view LastCommand(std::string_view text) {
    while (true) {
        const size_t size = text.size();
        const std::string_view command = Cmd::SplitCommand(text);
        // A command as long as all that was left had no separator after it, so it is the last one.
        if (command.size() == size)
            return command;
    }
}

/// The start of the first candidate that all of them share, ignoring case.
std::string CommonPrefix(const Cmd::CompletionResult& candidates) {
    const std::string& first = candidates.front().first;
    size_t length = first.size();
    for (const auto& [text, description] : candidates) {
        size_t shared = 0;
        while (shared < std::min(length, text.size()) && Str::ToLower(text[shared]) == Str::ToLower(first[shared]))
            shared++;
        length = shared;
    }

    // Different characters can begin with the same bytes.
    size_t whole = 0;
    // For é and è, which share their first byte, length is 1 but the character is two bytes wide,
    // so it is left out rather than cut in half.
    while (whole < length && whole + Str::UTF8Width(first[whole]) <= length)
        whole += Str::UTF8Width(first[whole]);
    return first.substr(0, whole);
}

void ListCandidates(std::string_view line, const Cmd::CompletionResult& candidates) {
    size_t longest = 0;
    for (const auto& [text, description] : candidates)
        longest = std::max(longest, text.size());

    Log::Dispatch({Str::Format("^3-> ^*%s", line)});
    for (const auto& [text, description] : candidates)
        Log::Dispatch({Str::Format("   %s%s %s", text, std::string(longest - text.size(), ' '), description)});
}

} // namespace

bool HasCommandMark(std::string_view line) {
    return line.starts_with('/') || line.starts_with('\\');
}

void Field::HistoryPrev() {
    std::string line = Str::UTF32To8(Text());
    if (const size_t size = History::Size(); size > 0) {
        // An unchanged history line is not stashed, so stepping further back keeps the typed line;
        // an edited one replaces it.
        if (!line.empty() && line != History::Line(historyIndex_))
            savedLine_ = line;
        historyIndex_ = std::clamp<size_t>(historyIndex_, 1, size) - 1;
        // Another thread may reload the history after Size(), so the index may have no line.
        line = History::Line(historyIndex_).value_or("");
    }
    SetText(Str::UTF8To32(line));
}

void Field::HistoryNext() {
    const size_t size = History::Size();
    historyIndex_ = historyIndex_ < size ? historyIndex_ + 1 : size;
    const std::optional<std::string> line = History::Line(historyIndex_);
    SetText(Str::UTF8To32(line ? *line : std::exchange(savedLine_, {})));
}

void Field::RunCommand(std::string_view defaultCommand) {
    const std::string line = Str::UTF32To8(Text());
    if (line.empty())
        return;

    if (HasCommandMark(line))
        Cmd::BufferCommandText(line.substr(1), true);
    else if (defaultCommand.empty())
        Cmd::BufferCommandText(line, true);
    else
        Cmd::BufferCommandText(Str::Format("%s %s", defaultCommand, Cmd::Escape(line)), true);

    History::Add(line);
    // Past the newest line, so that the next HistoryPrev shows the line just run.
    historyIndex_ = History::Size();
    savedLine_.clear();
    Clear();
}

void Field::AutoComplete() {
    if (!HasCommandMark(Str::UTF32To8(Text())))
        Insert(0, U"/");
    // Nothing stands before the cursor to complete, and Cursor() - 1 below would wrap.
    if (Cursor() == 0)
        return;

    const Cmd::Args args(LastCommand(Str::UTF32To8(Text().substr(1, Cursor() - 1))));
    // Both "/set fo" and "/set " give argNum 1: the first completes its second argument, the other
    // starts a new one after the blank.
    const bool inArgument = args.Argc() > 0 && !IsWhiteSpace(Text()[Cursor() - 1]);
    const int argNum = inArgument ? args.Argc() - 1 : args.Argc();

    Cmd::CompletionResult candidates = Cmd::CompleteArgument(args, argNum);
    if (candidates.empty())
        return;
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    std::string completion = CommonPrefix(candidates);
    // A lone candidate finishes the argument, so a space follows unless white space is there
    // already; after a slash, as in a path, more can still be typed.
    if (candidates.size() == 1 && !IsWhiteSpace(Text()[Cursor()]) && !completion.ends_with('/'))
        completion += ' ';
    // The typed part is replaced, not extended, so it takes the case of the first candidate. The
    // count is in characters, not bytes.
    DeletePrev(Str::UTF8To32(args.Argv(argNum)).size());
    Insert(Cursor(), Str::UTF8To32(completion));

    if (candidates.size() > 1)
        ListCandidates(Str::UTF32To8(Text()), candidates);
}

} // namespace Console
