/*
 * Hands out a message's bytes and descriptors in order, through two cursors that move
 * independently over data_ and handles_. ReadData and ReadSize go through ReadInPlace, so one
 * bounds check covers every byte read. Descriptors before nextHandle_ belong to whoever took them,
 * and the rest are the reader's to close.
 */
#include "abi/ipc/reader.h"

#include <unistd.h>

#include <algorithm>

#include "common/errors.h"

namespace Util {

Reader::Reader(ByteSpan data) : data_(data.begin(), data.end()) {}

Reader::~Reader() {
    Clear();
}

void Reader::ReadData(void* out, size_t size) {
    const ByteSpan bytes = ReadInPlace(size);
    std::copy(bytes.begin(), bytes.end(), static_cast<std::byte*>(out));
}

ByteSpan Reader::ReadInPlace(size_t size) {
    // Comparing with what is left, rather than adding to position_, keeps a huge size from
    // wrapping around.
    if (size > BytesLeft())
        Sys::Drop("IPC: Unexpected end of message");
    position_ += size;
    return ByteSpan(data_).subspan(position_ - size, size);
}

size_t Reader::ReadSize(size_t elementSize) {
    uint32_t count;
    ReadData(&count, sizeof(count));
    // For 24-byte elements the highest count is 4294967295 / 24 = 178956970. An elementSize of 0
    // would divide by zero.
    if (count > UINT32_MAX / elementSize)
        Sys::Drop("IPC: Size out of range in message");
    return count;
}

IPC::FileDesc Reader::TakeHandle() {
    if (HandlesLeft() == 0)
        Sys::Drop("Reader: Unexpected end of message");
    return handles_[nextHandle_++];
}

void Reader::ExpectEnd() const {
    if (BytesLeft() != 0)
        Sys::Drop("Reader: Unread bytes at end of message");
    if (HandlesLeft() != 0)
        Sys::Drop("Reader: Unread handles at end of message");
}

void Reader::AppendData(ByteSpan data) {
    data_.insert(data_.end(), data.begin(), data.end());
}

void Reader::AppendHandle(const IPC::FileDesc& handle) {
    handles_.push_back(handle);
}

void Reader::Clear() {
    for (size_t i = nextHandle_; i < handles_.size(); ++i)
        close(handles_[i].fd);
    data_.clear();
    handles_.clear();
    position_ = nextHandle_ = 0;
}

} // namespace Util
