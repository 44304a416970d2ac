/*
 * Turns a driver's compile log into entries with line numbers, and lists the shader source with
 * entries under the lines they speak of. ParseInfoLog picks a parser by vendor and runs it on each
 * line of the log. ListSource numbers the source with regard to its #line directives and takes the
 * entries from the front, so they must come in the order of the listing.
 */
#include "engine/renderer/glsl/compile_report.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "common/text.h"

namespace {

constexpr std::string_view DIGITS = "0123456789";
constexpr size_t NOT_FOUND = std::string_view::npos;

/// The width of the number in front of a listed line.
constexpr size_t MARGIN = 6;

/// The text from `position` on; none if that is past its end.
std::string_view From(std::string_view text, size_t position) {
    // The searches give npos when they find nothing, and substr would throw for that.
    return text.substr(std::min(position, text.size()));
}

/// The text after the first `mark`; none if there is no mark.
std::string_view After(std::string_view text, char mark) {
    Str::TakeUntil(text, mark);
    return text;
}

/// Takes the leading digits off the text.
std::optional<int> TakeNumber(std::string_view& text) {
    std::string_view digits = text.substr(0, text.find_first_not_of(DIGITS));
    text.remove_prefix(digits.size());
    int number = 0;
    // Fails if there are no digits or the number is too large for an int. The digits are gone from
    // the text either way.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), number).ec != std::errc())
        return std::nullopt;
    return number;
}

/// ERROR: 0:12: message
std::optional<InfoLogEntry> ParseAmdOrIntel(std::string_view rest) {
    // Skips the letters of "ERROR: " as a set, which leaves "0:12: message". Then the 0 is taken,
    // the search moves on to the next digit, and 12 is the line.
    rest = From(rest, rest.find_first_not_of("ERO: "));
    TakeNumber(rest); // of the source string
    rest = From(rest, rest.find_first_of(DIGITS));
    std::optional<int> line = TakeNumber(rest);
    if (!line || rest.empty())
        return std::nullopt;
    return InfoLogEntry{.line = *line};
}

/// 0:12(34): error: message
std::optional<InfoLogEntry> ParseMesa(std::string_view text) {
    std::string_view afterColon = After(text, ':');
    std::string_view afterParenthesis = After(text, '(');
    std::optional<int> line = TakeNumber(afterColon);
    // Without a parenthesis the entry counts and has no column. If there is one but no number
    // follows it, the log line is passed over.
    std::optional<int> column = text.find('(') == NOT_FOUND ? InfoLogEntry::NO_COLUMN : TakeNumber(afterParenthesis);
    if (!line || !column)
        return std::nullopt;
    return InfoLogEntry{.line = *line, .character = *column};
}

/// 0(12) : error C1008: undefined variable "name"
std::optional<InfoLogEntry> ParseNvidia(std::string_view text) {
    std::string_view rest = After(text, '(');
    std::optional<int> line = TakeNumber(rest);
    if (!line || rest.empty())
        return std::nullopt;

    // The token is the last quoted text, sought from the end: first the closing quote, then the
    // one before it. Without quotes it stays empty.
    size_t closing = rest.rfind('"');
    std::string_view token = closing == NOT_FOUND ? "" : rest.substr(0, closing);
    if (size_t opening = token.rfind('"'); opening != NOT_FOUND)
        token.remove_prefix(opening + 1);
    return InfoLogEntry{.line = *line, .token = std::string(token)};
}

/// Dashes under the line, with a caret at the fault. Leading tabs are repeated, to keep the caret in place.
std::string Marker(std::string_view line, const InfoLogEntry& entry) {
    bool hasColumn = entry.character >= 0 && static_cast<size_t>(entry.character) < line.size();
    if (!hasColumn && (line.empty() || entry.token.empty()))
        return std::string(MARGIN + line.size(), '^');

    size_t start = line.find_first_not_of('\t');
    size_t tabs = start == NOT_FOUND ? 0 : start;
    std::string marker = std::string(MARGIN, '-') + std::string(tabs, '\t');
    if (hasColumn) {
        size_t column = entry.character;
        // For a tab followed by "x = y;" and column 5 this gives six dashes, the tab, four dashes,
        // the caret and one dash: 13 characters, as many as margin and line together.
        return marker + std::string(column - std::min(column, tabs), '-') + '^' +
               std::string(line.size() - column - 1, '-');
    }
    marker.resize(MARGIN + line.size(), '-');
    // Each occurrence gets a caret at its start, even inside a longer name, as the entry has no
    // column to choose by.
    for (size_t at = line.find(entry.token, start); at != NOT_FOUND; at = line.find(entry.token, at + 1))
        marker[MARGIN + at] = '^';
    return marker;
}

struct NumberedLine {
    int64_t number;
    std::string_view text;
    bool isDirective;
};

std::vector<NumberedLine> NumberLines(std::string_view source, int glslVersion) {
    constexpr std::string_view DIRECTIVE = "#line ";
    std::vector<NumberedLine> lines;
    for (int64_t number = 1; source.find('\n') != NOT_FOUND;) {
        std::string_view text = Str::TakeUntil(source, '\n');
        lines.push_back({number++, text, text.starts_with(DIRECTIVE)});
        if (lines.back().isDirective) {
            text.remove_prefix(DIRECTIVE.size());
            number = int64_t{TakeNumber(text).value_or(0)} + LineDirectiveBias(glslVersion);
        }
    }
    return lines;
}

} // namespace

std::optional<std::vector<InfoLogEntry>> ParseInfoLog(std::string_view log, glDriverVendor_t vendor) {
    std::optional<InfoLogEntry> (*parse)(std::string_view);
    switch (vendor) {
    case glDriverVendor_t::ATI:
    case glDriverVendor_t::INTEL: parse = ParseAmdOrIntel; break;
    case glDriverVendor_t::MESA: parse = ParseMesa; break;
    case glDriverVendor_t::NVIDIA: parse = ParseNvidia; break;
    // No value means that the vendor's format is unknown; an empty list means that no line of the
    // log could be parsed.
    default: return std::nullopt;
    }

    std::vector<InfoLogEntry> entries;
    for (std::string_view line : Str::Split(log, '\n')) {
        if (std::optional<InfoLogEntry> entry = parse(line)) {
            entry->error = line;
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::string ListSource(std::string_view source, std::span<const InfoLogEntry> entries, int glslVersion) {
    std::vector<NumberedLine> lines = NumberLines(source, glslVersion);

    // Numbers repeat after a "#line". Generated text comes first and is sound, so the fault is in the last bearer.
    std::unordered_map<int64_t, const NumberedLine*> lastBearers;
    for (const NumberedLine& line : lines) {
        // A directive's own number still counts from the text before it, so it must not displace a
        // real line.
        if (!line.isDirective)
            lastBearers[line.number] = &line;
    }

    std::string listing;
    for (const NumberedLine& line : lines) {
        listing += Str::Format("%4d: %s\n", line.number, line.text);
        for (; !entries.empty() && lastBearers[entries.front().line] == &line; entries = entries.subspan(1))
            listing += Marker(line.text, entries.front()) + '\n' + entries.front().error + "\n\n";
    }
    return listing;
}
