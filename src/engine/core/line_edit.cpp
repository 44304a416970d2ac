#include "engine/core/line_edit.h"

#include <algorithm>

namespace Util {
namespace {

/// How far the view jumps when the cursor leaves it.
constexpr size_t SCROLL_STEP = 16;

} // namespace

void LineEditData::Clear() {
    SetText({});
}

void LineEditData::SetText(std::u32string text) {
    text_ = std::move(text);
    scroll_ = 0;
    CursorEnd();
}

void LineEditData::SetWidth(int width) {
    width_ = std::max(width, 1);
    KeepCursorVisible();
}

void LineEditData::SetCursor(size_t position) {
    cursor_ = std::min(position, text_.size());
    KeepCursorVisible();
}

void LineEditData::CursorLeft() {
    if (cursor_ > 0)
        SetCursor(cursor_ - 1);
}

void LineEditData::CursorStart() {
    cursor_ = scroll_ = 0;
}

void LineEditData::Insert(size_t position, std::u32string_view codePoints) {
    text_.insert(position, codePoints);
    if (position <= cursor_)
        SetCursor(cursor_ + codePoints.size());
}

void LineEditData::DeletePrev(size_t count) {
    count = std::min(count, cursor_);
    SetCursor(cursor_ - count);
    DeleteNext(count);
}

void LineEditData::DeleteNext(size_t count) {
    text_.erase(cursor_, count);
}

void LineEditData::KeepCursorVisible() {
    // One step back is too little after a long deletion, and can be too much for a narrow view.
    while (cursor_ < scroll_)
        scroll_ -= std::min(scroll_, SCROLL_STEP);
    if (cursor_ > scroll_ + width_)
        scroll_ = cursor_ - width_ + std::min(SCROLL_STEP, width_ - 1);
}

} // namespace Util
