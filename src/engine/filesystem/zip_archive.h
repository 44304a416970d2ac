#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <zlib.h>

#include "common/bytes.h"

namespace FS {

/// The category "unzip" of the reader's result codes.
const std::error_category& zip_category();

/// Whether a member's data does not match its CRC.
bool IsCrcError(std::error_code code);

/// The common name of a compression method, such as "bzip2", or else "method <number>".
std::string MethodName(uint16_t method);

/// Reads a zip archive that nobody vouches for. It never moves the descriptor's offset, which the
/// gamelogic modules share. It reads the central directory once, when it is made, and keeps where each
/// member lies, so that a read goes straight to the member's data. Every failure is a std::system_error,
/// after which it can be used again.
class ZipArchive {
public:
    struct Member {
        std::string_view name;
        int64_t offset; ///< Of its entry in the central directory
        uint32_t crc;   ///< As stored, not verified
        bool isLink;
        uint16_t method;
        bool encrypted;

        /// Whether Read can unpack it: stored or deflated, and not encrypted.
        bool CanRead() const;
    };

    /// The descriptor must stay open for as long as the archive lives. Throws unless it is a whole archive
    /// with at least one member.
    explicit ZipArchive(int fd);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    /// Goes through the central directory, in its order. `visit` must not keep the name.
    void ForEachMember(const std::function<void(const Member&)>& visit) const;

    struct Content {
        std::string data; ///< Of a link, its target
        bool isLink;
    };

    /// The member whose entry is at an offset, checked against its declared size and its CRC. One that declares
    /// more than `maxSize` bytes fails with std::errc::file_too_large before anything is read (a link, of which only
    /// the start is read, never does), and one whose memory cannot be had fails with std::errc::not_enough_memory.
    Content Read(int64_t offset, uint64_t maxSize);

    /// The bytes that Read of the member whose entry is at an offset would give at most, as the entry declares them.
    uint64_t SizeAt(int64_t offset) const;

private:
    /// A member as its central directory entry gives it.
    struct Entry {
        int64_t offset;
        uint64_t localHeader;
        uint64_t packedSize;
        uint64_t size;
        uint32_t crc;
        /// The fields that its local header must repeat.
        uint32_t storedPackedSize, storedSize;
        uint16_t method, flags, nameSize;
        bool isLink;
        bool zip64; ///< Its sizes are in the zip64 field.
        std::string_view name;
    };

    void ReadDirectory();
    const Entry& EntryAt(int64_t offset) const;
    /// The offset of the member's data, once its local header agrees with its entry.
    uint64_t CheckLocalHeader(const Entry& entry);
    std::string Unpack(const Entry& entry, uint64_t dataStart, uint64_t size);
    /// Reads up to `size` bytes at `offset` into `buffer_`, and returns how many there were.
    size_t ReadAt(uint64_t offset, size_t size);

    int fd_;
    uint64_t fileSize_ = 0;
    std::string directory_;
    std::vector<Entry> entries_;
    /// Those of the entries, rising, apart from them so that finding one touches little memory.
    std::vector<int64_t> offsets_;
    /// What a read has taken from the file and not yet used.
    Bytes buffer_;
    uint64_t bufferStart_ = 0;
    size_t bufferSize_ = 0;
    z_stream inflater_{};
};

} // namespace FS
