#include "engine/filesystem/zip_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include <unzip.h>
#include <zlib.h>

#include "common/bytes.h"
#include "common/text.h"
#include "engine/filesystem/error.h"

namespace FS {
namespace {

constexpr size_t NAME_BUFFER_SIZE = 65537;
constexpr uint64_t MAX_LINK_SIZE = 65536;
/// A 32-bit size or offset of this value is in the zip64 extra field instead.
constexpr uint64_t SEE_ZIP64 = 0xFFFFFFFF;
constexpr uint16_t ZIP64_EXTRA_ID = 1;
constexpr size_t MAX_EXTRA_SIZE = 65535;

class MinizipCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "unzip"; }

    std::string message(int code) const override {
        switch (code) {
        case UNZ_OK: return "Success";
        case UNZ_ERRNO: return "I/O error";
        case UNZ_END_OF_LIST_OF_FILE: return "End of list of file";
        case UNZ_PARAMERROR: return "Invalid parameter";
        case UNZ_BADZIPFILE: return "Bad zip file";
        case UNZ_INTERNALERROR: return "Internal error";
        case UNZ_CRCERROR: return "CRC error";
        default: return "Unknown error";
        }
    }
};

[[noreturn]] void ThrowBadZip() {
    throw std::system_error(UNZ_BADZIPFILE, minizip_category());
}

/// minizip compares the 32-bit mark with a 64-bit -1, so it never takes a size from the zip64 field. This does, in the
/// order that the format gives them. Returns whether the member has such a field.
bool ApplyZip64Sizes(unz_file_info64& info, ByteSpan extra) {
    ByteReader reader(extra);
    while (reader.Remaining() >= 4) {
        const auto id = reader.Read<uint16_t>();
        ByteReader field(reader.Take(reader.Read<uint16_t>()));
        if (!reader.Ok())
            ThrowBadZip();
        if (id != ZIP64_EXTRA_ID)
            continue;
        for (ZPOS64_T* size : {&info.uncompressed_size, &info.compressed_size}) {
            if (*size == SEE_ZIP64)
                *size = field.Read<uint64_t>();
        }
        if (!field.Ok())
            ThrowBadZip();
        return true;
    }
    return false;
}

/// The upper half of the external attributes is a Unix file mode.
bool IsLink(const unz_file_info64& info) {
    return S_ISLNK(info.external_fa >> 16);
}

} // namespace

const std::error_category& minizip_category() {
    static const MinizipCategory category;
    return category;
}

/// What minizip reads from. It takes headers a byte at a time, so small reads go through a cache.
class ZipArchive::Input {
public:
    explicit Input(int fd) : fd_(fd) {
        struct stat status;
        ReportErrno(throw_err, fstat(fd, &status) == 0);
        size_ = status.st_size;
    }

    /// Null if this is no zip archive.
    unzFile Open() {
        zlib_filefunc64_def functions = {
            .zopen64_file = [](void* self, const void*, int) { return self; },
            .zread_file = [](void* self, void*, void* buffer, uLong size) { return Of(self).Read(buffer, size); },
            .ztell64_file = [](void* self, void*) -> ZPOS64_T { return Of(self).position_; },
            .zseek64_file = [](void* self, void*, ZPOS64_T offset, int from) { return Of(self).Seek(offset, from); },
            .zclose_file = [](void*, void*) { return 0; },
            // Asked after a short read. Told that all is well, minizip would go on with zeros.
            .zerror_file = [](void*, void*) { return 1; },
            .opaque = this,
        };
        return unzOpen2_64("", &functions);
    }

    uint64_t Size() const { return size_; }

    /// The errno of a read that has failed since the last call, or 0.
    int TakeError() { return std::exchange(error_, 0); }

private:
    static Input& Of(void* self) { return *static_cast<Input*>(self); }

    long Seek(uint64_t offset, int origin) {
        switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: position_ = offset; return 0;
        case ZLIB_FILEFUNC_SEEK_CUR: position_ += offset; return 0;
        case ZLIB_FILEFUNC_SEEK_END: position_ = size_ + offset; return 0;
        default: error_ = EINVAL; return -1;
        }
    }

    uLong Read(void* buffer, size_t size) {
        if (position_ >= size_)
            return 0;
        size_t count = size > cache_.size() ? ReadFromDisk(buffer, size) : ReadThroughCache(buffer, size);
        position_ += count;
        return count;
    }

    size_t ReadThroughCache(void* buffer, size_t size) {
        if (position_ < cacheStart_ || position_ + size > cacheEnd_) {
            cacheStart_ = position_;
            cacheEnd_ = position_ + ReadFromDisk(cache_.data(), cache_.size());
        }
        const char* cached = cache_.data() + (position_ - cacheStart_);
        size_t count = std::min(size, cacheEnd_ - position_);
        if (count == 1)
            *static_cast<char*>(buffer) = *cached;
        else
            std::memcpy(buffer, cached, count);
        return count;
    }

    size_t ReadFromDisk(void* buffer, size_t size) {
        ssize_t count = TEMP_FAILURE_RETRY(pread(fd_, buffer, size, static_cast<off_t>(position_)));
        if (count >= 0)
            return count;
        error_ = errno;
        return 0;
    }

    int fd_;
    int error_ = 0;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    uint64_t cacheStart_ = 0;
    uint64_t cacheEnd_ = 0;
    std::array<char, 1024> cache_;
};

ZipArchive::ZipArchive(int fd) : input_(std::make_unique<Input>(fd)), handle_(input_->Open()) {
    if (!handle_)
        ThrowBadZip();
}

ZipArchive::~ZipArchive() {
    unzClose(handle_);
}

int ZipArchive::Check(int result) {
    int readError = input_->TakeError();
    if (result >= 0)
        return result;
    if (readError != 0)
        throw std::system_error(readError, std::generic_category());
    // minizip also says "see errno" when the archive merely ends too early.
    throw std::system_error(result == UNZ_ERRNO ? UNZ_BADZIPFILE : result, minizip_category());
}

void ZipArchive::ForEachMember(const std::function<void(const Member&)>& visit) {
    unz_global_info64 directory;
    Check(unzGetGlobalInfo64(handle_, &directory));
    if (directory.number_entry == 0)
        ThrowBadZip();

    std::vector<char> name(NAME_BUFFER_SIZE);
    for (uint64_t i = 0; i < directory.number_entry; i++) {
        Check(i == 0 ? unzGoToFirstFile(handle_) : unzGoToNextFile(handle_));
        unz_file_info64 info;
        Check(unzGetCurrentFileInfo64(handle_, &info, name.data(), name.size(), nullptr, 0, nullptr, 0));
        visit({name.data(), static_cast<int64_t>(unzGetOffset64(handle_)), static_cast<uint32_t>(info.crc),
               IsLink(info)});
    }
}

ZipArchive::Content ZipArchive::Read(int64_t offset) {
    unz_file_info64 info;
    Check(unzSetOffset64(handle_, offset));
    Check(unzGetCurrentFileInfo64(handle_, &info, nullptr, 0, nullptr, 0, nullptr, 0));
    // minizip would hand a bzip2 member over as it is stored, and skip its CRC.
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        ThrowBadZip();
    // With the mark left as its size, minizip waits for more data than there is, and never checks the CRC.
    const bool zip64 = (info.uncompressed_size == SEE_ZIP64 || info.compressed_size == SEE_ZIP64) &&
                       ApplyZip64Sizes(info, ReadExtraField());

    bool isLink = IsLink(info);
    uint64_t size = isLink ? std::min<uint64_t>(info.uncompressed_size, MAX_LINK_SIZE) : info.uncompressed_size;
    Check(unzOpenCurrentFile(handle_));
    std::string data = ReadOpenMember(size, info.compressed_size);
    if (zip64 && size == info.uncompressed_size)
        CheckEndAndCrc(data, static_cast<uint32_t>(info.crc));
    Check(unzCloseCurrentFile(handle_));
    if (isLink)
        data.resize(Str::UpToNul(data).size());
    return {std::move(data), isLink};
}

Bytes ZipArchive::ReadExtraField() {
    Bytes extra(MAX_EXTRA_SIZE);
    unz_file_info64 info;
    Check(unzGetCurrentFileInfo64(handle_, &info, nullptr, 0, extra.data(), extra.size(), nullptr, 0));
    extra.resize(std::min<size_t>(info.size_file_extra, extra.size()));
    return extra;
}

void ZipArchive::CheckEndAndCrc(std::string_view data, uint32_t crc) {
    char more;
    if (Check(unzReadCurrentFile(handle_, &more, 1)) != 0)
        ThrowBadZip();
    if (crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()) != crc)
        throw std::system_error(UNZ_CRCERROR, minizip_category());
}

std::string ZipArchive::ReadOpenMember(uint64_t size, uint64_t compressedSize) {
    constexpr uint64_t CHUNK_SIZE = 256 * 1024;
    constexpr uint64_t PLAUSIBLE_RATIO = 16;

    // Both sizes may be lies. Beyond what is plausible, memory is taken only as the data arrives.
    std::string data;
    data.reserve(std::min(size, std::min(compressedSize, input_->Size()) * PLAUSIBLE_RATIO));
    while (data.size() < size) {
        size_t start = data.size();
        auto wanted = static_cast<int>(std::min(size - start, CHUNK_SIZE));
        data.resize(start + wanted);
        if (Check(unzReadCurrentFile(handle_, data.data() + start, wanted)) != wanted)
            ThrowBadZip();
    }
    return data;
}

} // namespace FS
