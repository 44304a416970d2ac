#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "engine/filesystem/error.h"

namespace FS {

enum openMode_t {
    MODE_READ,
    MODE_WRITE,  ///< Creates or empties the file
    MODE_APPEND, ///< Creates the file; every write goes to its end
    MODE_EDIT,   ///< Creates the file or keeps its content; reads and writes
};

/// An open, buffered host file, or none. Destroying it closes it and ignores any error, so call
/// Close after writing. Every other operation on an empty one fails with EBADF.
class File {
public:
    File() = default;
    /// Takes the stream over.
    explicit File(std::FILE* stream) : stream_(stream) {}

    explicit operator bool() const { return stream_ != nullptr; }

    /// Does nothing to an empty file, nor then to `err`.
    void Close(std::error_code& err = throw_err);

    /// The size on disk, without what is still buffered.
    int64_t Length(std::error_code& err = throw_err) const;

    int64_t Tell(std::error_code& err = throw_err) const;
    void SeekSet(int64_t offset, std::error_code& err = throw_err) const;
    void SeekCur(int64_t offset, std::error_code& err = throw_err) const;
    void SeekEnd(int64_t offset, std::error_code& err = throw_err) const;

    /// Returns the number of bytes read. Reaching the end is no error.
    size_t Read(void* buffer, size_t count, std::error_code& err = throw_err) const;
    /// After an error, gives what was read before it.
    std::string ReadAll(std::error_code& err = throw_err) const;

    /// Writes all the bytes or fails.
    void Write(const void* buffer, size_t count, std::error_code& err = throw_err) const;
    void Write(std::string_view text, std::error_code& err = throw_err) const;
    void Flush(std::error_code& err = throw_err) const;

    /// Makes every newline flush. Call it before the first write.
    void SetLineBuffered(std::error_code& err = throw_err) const;

private:
    struct Closer {
        void operator()(std::FILE* stream) const { std::fclose(stream); }
    };

    bool CheckOpen(std::error_code& err) const;
    void Seek(int64_t offset, int origin, std::error_code& err) const;

    std::unique_ptr<std::FILE, Closer> stream_;
};

} // namespace FS
