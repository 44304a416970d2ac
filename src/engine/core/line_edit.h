#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Util {

/// An editable line of text with a cursor, and a view that scrolls to keep the cursor visible.
/// Positions and widths count code points.
class LineEditData {
public:
    const std::u32string& Text() const { return text_; }
    size_t Cursor() const { return cursor_; }
    /// The position of the first visible code point.
    size_t Scroll() const { return scroll_; }
    size_t Width() const { return width_; }

    void Clear();
    /// Replaces the text and puts the cursor at its end.
    void SetText(std::u32string text);
    /// Sets how many code points are visible at a time; at least one always is.
    void SetWidth(int width);

    /// Moves the cursor, no further than the end of the text.
    void SetCursor(size_t position);
    void CursorLeft();
    void CursorRight() { SetCursor(cursor_ + 1); }
    void CursorStart();
    void CursorEnd() { SetCursor(text_.size()); }

    /// Inserts at `position`; the cursor stays on the code point that it was on.
    void Insert(size_t position, std::u32string_view codePoints);
    /// Inserts at the cursor and moves past the new code point.
    void AddChar(char32_t codePoint) { Insert(cursor_, {&codePoint, 1}); }
    /// Erases up to `count` code points before the cursor.
    void DeletePrev(size_t count = 1);
    /// Erases up to `count` code points from the cursor on.
    void DeleteNext(size_t count = 1);

private:
    void KeepCursorVisible();

    std::u32string text_;
    size_t width_ = INT32_MAX;
    size_t scroll_ = 0;
    size_t cursor_ = 0;
};

} // namespace Util
