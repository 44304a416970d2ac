/*
 * Turns the system clipboard into one line of well-formed UTF-8 for a text field.
 * CL_GetClipboardData fetches the text, and CL_CleanClipboardText first drops malformed bytes and
 * then replaces control characters and limits the length. The second pass steps by whole
 * characters, which it can do only because the first has left complete sequences.
 */
#include <SDL.h>

#include "common/utf8.h"
#include "engine/client/screen.h"

namespace {

constexpr size_t MAX_CLIPBOARD_BYTES = 1023;

/// Whether the bytes after a lead byte are continuations that make the shortest encoding of a character that a line
/// of text may hold.
bool IsAcceptableSequence(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    const size_t length = sequence.size();
    // The shift masks off the length bits of the lead byte. For E2 82 AC the length is 3, so E2 &
    // 0F gives 2, and the loop makes 0x82 and then 0x20AC. E0 80 80 gives 0, below 0x800, and is
    // refused as too long a form.
    char32_t codePoint = lead & (0x7F >> length);
    for (size_t i = 1; i < length; i++) {
        const auto next = static_cast<unsigned char>(sequence[i]);
        if ((next & 0xC0) != 0x80)
            return false;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    constexpr char32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    return codePoint >= SHORTEST[length] && codePoint < 0x110000 && codePoint != 0xFEFF && codePoint != 0xFFFE &&
           !(codePoint >= 0x80 && codePoint <= 0x9F) && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
}

std::string KeepWellFormed(std::string_view text) {
    std::string kept;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            kept += text[i++];
            continue;
        }
        // Bytes 80 to BF are stray continuations, C0 and C1 could only start overlong forms, and
        // those above F4 would exceed 0x10FFFF.
        if (lead < 0xC2 || lead > 0xF4) {
            i++;
            continue;
        }
        const size_t length = Str::UTF8Width(text[i]);
        if (i + length > text.size())
            break;
        if (IsAcceptableSequence(text.substr(i, length))) {
            kept += text.substr(i, length);
            i += length;
        } else {
            // Only the lead byte is dropped, so a valid character right after it is still found.
            i++;
        }
    }
    return kept;
}

} // namespace

std::string CL_CleanClipboardText(std::string_view text) {
    const std::string kept = KeepWellFormed(text);
    std::string line;
    for (size_t i = 0; i < kept.size();) {
        const size_t length = Str::UTF8Width(kept[i]);
        // The limit counts bytes but never splits a character: after 1022 bytes a three-byte one
        // ends the line.
        if (line.size() + length > MAX_CLIPBOARD_BYTES)
            break;
        const auto byte = static_cast<unsigned char>(kept[i]);
        line += byte < ' ' || byte == 127 ? std::string_view(" ") : std::string_view(kept).substr(i, length);
        i += length;
    }
    return line;
}

std::string CL_GetClipboardData() {
    char* text = SDL_GetClipboardText();
    if (!text)
        return {};
    std::string line = CL_CleanClipboardText(text);
    // SDL allocated the buffer, so SDL has to free it, after the line has its own copy.
    SDL_free(text);
    return line;
}
