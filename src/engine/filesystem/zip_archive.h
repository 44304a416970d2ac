#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "common/bytes.h"

namespace FS {

/// The category "unzip", of minizip's result codes.
const std::error_category& minizip_category();

/// Reads a zip archive that nobody vouches for. It never moves the descriptor's offset, which the
/// gamelogic modules share. Every failure is a std::system_error, after which it can be used again.
class ZipArchive {
public:
    struct Member {
        std::string_view name;
        int64_t offset; ///< Of its entry in the central directory
        uint32_t crc;   ///< As stored, not verified
        bool isLink;
    };

    /// The descriptor must stay open for as long as the archive lives.
    explicit ZipArchive(int fd);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    /// Goes through the central directory. `visit` must not use the archive, nor keep the name.
    void ForEachMember(const std::function<void(const Member&)>& visit);

    struct Content {
        std::string data; ///< Of a link, its target
        bool isLink;
    };

    /// The member at an offset, checked against its declared size and its CRC.
    Content Read(int64_t offset);

private:
    class Input;

    /// Throws if a result of minizip is an error; otherwise returns it.
    int Check(int result);
    std::string ReadOpenMember(uint64_t size, uint64_t compressedSize);
    /// Of the current member.
    Bytes ReadExtraField();
    /// For a member that minizip does not check itself: the data must end here and match its CRC.
    void CheckEndAndCrc(std::string_view data, uint32_t crc);

    std::unique_ptr<Input> input_;
    void* handle_;
};

} // namespace FS
