#include "engine/filesystem/zip_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "common/text.h"
#include "engine/filesystem/error.h"

namespace FS {
namespace {

constexpr uint64_t MAX_LINK_SIZE = 65536;
/// The general purpose flag of an encrypted member.
constexpr uint16_t ENCRYPTED_FLAG = 1;
/// A 32-bit size or offset of this value is in the zip64 extra field instead.
constexpr uint32_t SEE_ZIP64 = 0xFFFFFFFF;
constexpr uint16_t ZIP64_EXTRA_ID = 1;
/// The member's data follows the sizes, which its local header then leaves out.
constexpr uint16_t DATA_DESCRIPTOR_FLAG = 8;

constexpr uint32_t END_MARK = 0x06054b50, ZIP64_LOCATOR_MARK = 0x07064b50, ZIP64_END_MARK = 0x06064b50;
constexpr uint32_t ENTRY_MARK = 0x02014b50, LOCAL_HEADER_MARK = 0x04034b50;
constexpr size_t END_SIZE = 22, ZIP64_LOCATOR_SIZE = 20, ZIP64_END_SIZE = 56, ENTRY_SIZE = 46, LOCAL_HEADER_SIZE = 30;
constexpr size_t MAX_COMMENT_SIZE = 65535;

/// What one read takes of a member's data; a small member comes whole with its local header.
constexpr uint64_t CHUNK_SIZE = 256 * 1024;
/// What a local header's extra field is taken to hold, so that a small member needs one read.
constexpr size_t LOCAL_EXTRA_ALLOWANCE = 64;
/// Beyond this many times its packed size, a member's memory is taken only as its data arrives.
constexpr uint64_t PLAUSIBLE_RATIO = 16;

constexpr uint16_t STORED = 0;

/// Those that Read does not unpack, by the numbers that the format gives them.
constexpr std::pair<uint16_t, const char*> METHOD_NAMES[] = {
    {1, "Shrink"},     {6, "Implode"}, {9, "Deflate64"}, {12, "bzip2"}, {14, "LZMA"},
    {93, "Zstandard"}, {95, "XZ"},     {98, "PPMd"},     {99, "AES"},
};

/// The reader's result codes. A failure of zlib's is passed on with zlib's own code.
enum ZipResult : int {
    ZIP_OK = 0,
    ZIP_IO_ERROR = -1,
    ZIP_END_OF_LIST = -100,
    ZIP_BAD_PARAMETER = -102,
    ZIP_BAD_ZIP = -103,
    ZIP_INTERNAL_ERROR = -104,
    ZIP_BAD_CRC = -105,
};

class ZipCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "unzip"; }

    std::string message(int code) const override {
        switch (code) {
        case ZIP_OK: return "Success";
        case ZIP_IO_ERROR: return "I/O error";
        case ZIP_END_OF_LIST: return "End of list of file";
        case ZIP_BAD_PARAMETER: return "Invalid parameter";
        case ZIP_BAD_ZIP: return "Bad zip file";
        case ZIP_INTERNAL_ERROR: return "Internal error";
        case ZIP_BAD_CRC: return "CRC error";
        default: return "Unknown error";
        }
    }
};

[[noreturn]] void ThrowBadZip() {
    throw std::system_error(ZIP_BAD_ZIP, zip_category());
}

void CheckZip(bool holds) {
    if (!holds)
        ThrowBadZip();
}

/// The sizes and the offset that an entry marks as being in the zip64 field, in the order that the format
/// gives them. Returns whether the entry has such a field; one cut short makes the archive bad.
bool ApplyZip64Field(ByteSpan extra, std::initializer_list<uint64_t*> marked) {
    ByteReader reader(extra);
    while (reader.Remaining() >= 4) {
        const auto id = reader.Read<uint16_t>();
        ByteReader field(reader.Take(reader.Read<uint16_t>()));
        if (!reader.Ok()) {
            CheckZip(id != ZIP64_EXTRA_ID);
            return false;
        }
        if (id != ZIP64_EXTRA_ID)
            continue;
        for (uint64_t* value : marked) {
            if (*value == SEE_ZIP64) {
                const auto read = field.Read<uint64_t>();
                CheckZip(field.Ok());
                *value = read;
            }
        }
        return true;
    }
    return false;
}

} // namespace

const std::error_category& zip_category() {
    static const ZipCategory category;
    return category;
}

bool IsCrcError(std::error_code code) {
    return code == std::error_code(ZIP_BAD_CRC, zip_category());
}

std::string MethodName(uint16_t method) {
    for (const auto& [number, name] : METHOD_NAMES) {
        if (number == method)
            return name;
    }
    return "method " + std::to_string(method);
}

bool ZipArchive::Member::CanRead() const {
    return !encrypted && (method == STORED || method == Z_DEFLATED);
}

ZipArchive::ZipArchive(int fd) : fd_(fd) {
    struct stat status;
    ReportErrno(throw_err, fstat(fd, &status) == 0);
    fileSize_ = status.st_size;
    if (inflateInit2(&inflater_, -MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
    try {
        ReadDirectory();
    } catch (...) {
        inflateEnd(&inflater_);
        throw;
    }
}

ZipArchive::~ZipArchive() {
    inflateEnd(&inflater_);
}

size_t ZipArchive::ReadAt(uint64_t offset, size_t size) {
    if (buffer_.size() < size)
        buffer_.resize(size);
    ssize_t count = TEMP_FAILURE_RETRY(pread(fd_, buffer_.data(), size, static_cast<off_t>(offset)));
    if (count < 0)
        throw std::system_error(errno, std::generic_category());
    bufferStart_ = offset;
    bufferSize_ = count;
    return count;
}

/// Finds the end record, in the zip64 form where there is one, and reads the whole directory at once.
void ZipArchive::ReadDirectory() {
    const uint64_t tailSize = std::min<uint64_t>(fileSize_, ZIP64_LOCATOR_SIZE + END_SIZE + MAX_COMMENT_SIZE);
    const uint64_t tailStart = fileSize_ - tailSize;
    CheckZip(ReadAt(tailStart, tailSize) == tailSize && tailSize >= END_SIZE);
    const ByteSpan tail = ByteSpan(buffer_).first(tailSize);
    size_t end = tailSize - END_SIZE;
    for (; ByteReader(tail.subspan(end)).Read<uint32_t>() != END_MARK; end--)
        CheckZip(end > 0);

    ByteReader record(tail.subspan(end + 4));
    uint64_t disk = record.Read<uint16_t>(), directoryDisk = record.Read<uint16_t>();
    uint64_t entriesHere = record.Read<uint16_t>(), entries = record.Read<uint16_t>();
    uint64_t directorySize = record.Read<uint32_t>(), directoryStart = record.Read<uint32_t>();
    uint64_t endStart = tailStart + end;
    if (end >= ZIP64_LOCATOR_SIZE) {
        ByteReader locator(tail.subspan(end - ZIP64_LOCATOR_SIZE));
        if (locator.Read<uint32_t>() == ZIP64_LOCATOR_MARK) {
            locator.Skip(4);
            endStart = locator.Read<uint64_t>();
            CheckZip(ReadAt(endStart, ZIP64_END_SIZE) == ZIP64_END_SIZE);
            ByteReader end64(ByteSpan(buffer_).first(ZIP64_END_SIZE));
            CheckZip(end64.Read<uint32_t>() == ZIP64_END_MARK);
            end64.Skip(12);
            disk = end64.Read<uint32_t>();
            directoryDisk = end64.Read<uint32_t>();
            entriesHere = end64.Read<uint64_t>();
            entries = end64.Read<uint64_t>();
            directorySize = end64.Read<uint64_t>();
            directoryStart = end64.Read<uint64_t>();
        }
    }
    CheckZip(disk == 0 && directoryDisk == 0 && entriesHere == entries && entries != 0);
    CheckZip(directoryStart <= endStart && directorySize <= endStart - directoryStart);

    directory_.resize(directorySize);
    const ssize_t count = TEMP_FAILURE_RETRY(pread(fd_, directory_.data(), directorySize, directoryStart));
    if (count < 0)
        throw std::system_error(errno, std::generic_category());
    CheckZip(uint64_t(count) == directorySize);

    entries_.reserve(std::min<uint64_t>(entries, directorySize / ENTRY_SIZE));
    offsets_.reserve(entries_.capacity());
    ByteReader reader(AsBytes(directory_));
    for (uint64_t i = 0; i < entries; i++) {
        Entry& entry = entries_.emplace_back();
        entry.offset = static_cast<int64_t>(directoryStart + reader.Position());
        CheckZip(reader.Read<uint32_t>() == ENTRY_MARK);
        reader.Skip(4);
        entry.flags = reader.Read<uint16_t>();
        entry.method = reader.Read<uint16_t>();
        reader.Skip(4);
        entry.crc = reader.Read<uint32_t>();
        entry.packedSize = entry.storedPackedSize = reader.Read<uint32_t>();
        entry.size = entry.storedSize = reader.Read<uint32_t>();
        entry.nameSize = reader.Read<uint16_t>();
        const auto extraSize = reader.Read<uint16_t>(), commentSize = reader.Read<uint16_t>();
        reader.Skip(4);
        // The upper half of the external attributes is a Unix file mode.
        entry.isLink = S_ISLNK(reader.Read<uint32_t>() >> 16);
        entry.localHeader = reader.Read<uint32_t>();
        entry.name = Str::UpToNul(AsText(reader.Take(entry.nameSize)));
        const ByteSpan extra = reader.Take(extraSize);
        reader.Skip(commentSize);
        CheckZip(reader.Ok());
        if (entry.size == SEE_ZIP64 || entry.packedSize == SEE_ZIP64 || entry.localHeader == SEE_ZIP64)
            entry.zip64 = ApplyZip64Field(extra, {&entry.size, &entry.packedSize, &entry.localHeader});
        offsets_.push_back(entry.offset);
    }
}

void ZipArchive::ForEachMember(const std::function<void(const Member&)>& visit) const {
    for (const Entry& entry : entries_)
        visit({entry.name, entry.offset, entry.crc, entry.isLink, entry.method, (entry.flags & ENCRYPTED_FLAG) != 0});
}

const ZipArchive::Entry& ZipArchive::EntryAt(int64_t offset) const {
    auto found = std::ranges::lower_bound(offsets_, offset);
    CheckZip(found != offsets_.end() && *found == offset);
    return entries_[found - offsets_.begin()];
}

uint64_t ZipArchive::CheckLocalHeader(const Entry& entry) {
    const uint64_t wanted =
        LOCAL_HEADER_SIZE + entry.nameSize + LOCAL_EXTRA_ALLOWANCE + std::min(entry.packedSize, CHUNK_SIZE);
    CheckZip(ReadAt(entry.localHeader, std::min(wanted, CHUNK_SIZE)) >= LOCAL_HEADER_SIZE);
    ByteReader header(ByteSpan(buffer_).first(LOCAL_HEADER_SIZE));
    CheckZip(header.Read<uint32_t>() == LOCAL_HEADER_MARK);
    header.Skip(2);
    const auto flags = header.Read<uint16_t>(), method = header.Read<uint16_t>();
    header.Skip(4);
    const auto crc = header.Read<uint32_t>(), packedSize = header.Read<uint32_t>(), size = header.Read<uint32_t>();
    const auto nameSize = header.Read<uint16_t>(), extraSize = header.Read<uint16_t>();
    // An encrypted member cannot be read.
    CheckZip(method == entry.method && nameSize == entry.nameSize && !((flags | entry.flags) & ENCRYPTED_FLAG));
    // A local size may be left to the local zip64 field, even where the entry gives it.
    const auto agrees = [](uint32_t local, uint32_t stored) { return local == stored || local == SEE_ZIP64; };
    if (!(flags & DATA_DESCRIPTOR_FLAG))
        CheckZip(crc == entry.crc && agrees(packedSize, entry.storedPackedSize) && agrees(size, entry.storedSize));
    const uint64_t dataStart = entry.localHeader + LOCAL_HEADER_SIZE + nameSize + extraSize;
    // The data ends where the central directory, which starts with the first entry, begins at the latest.
    const uint64_t directoryStart = static_cast<uint64_t>(offsets_.front());
    CheckZip(dataStart <= directoryStart && entry.packedSize <= directoryStart - dataStart);
    return dataStart;
}

uint64_t ZipArchive::SizeAt(int64_t offset) const {
    const Entry& entry = EntryAt(offset);
    return entry.isLink ? std::min(entry.size, MAX_LINK_SIZE) : entry.size;
}

ZipArchive::Content ZipArchive::Read(int64_t offset, uint64_t maxSize) {
    const Entry& entry = EntryAt(offset);
    // Nothing else is unpacked: a bzip2 member would otherwise be handed over as it is stored.
    CheckZip(entry.method == STORED || entry.method == Z_DEFLATED);
    const uint64_t size = SizeAt(offset);
    if (size > maxSize)
        throw std::system_error(std::make_error_code(std::errc::file_too_large));
    // The archive and its other members stay readable when memory runs short for this one.
    std::string data = WithMemoryReported([&] { return Unpack(entry, CheckLocalHeader(entry), size); });
    if (entry.isLink)
        data.resize(Str::UpToNul(data).size());
    return {std::move(data), entry.isLink};
}

/// Both sizes may be lies. A member read whole must match its CRC; one with its sizes in the zip64 field
/// must also end where its size says. Of one read in part, such as a long link, the rest is never looked at.
std::string ZipArchive::Unpack(const Entry& entry, uint64_t dataStart, uint64_t size) {
    uint64_t next = dataStart, unread = entry.packedSize;
    // The next of the member's bytes that have been read, and no more than it has.
    const auto input = [&] {
        if (unread == 0)
            return ByteSpan();
        if (next < bufferStart_ || next >= bufferStart_ + bufferSize_)
            CheckZip(ReadAt(next, std::min(unread, CHUNK_SIZE)) > 0);
        const ByteSpan bytes =
            ByteSpan(buffer_).subspan(next - bufferStart_, std::min(unread, bufferStart_ + bufferSize_ - next));
        next += bytes.size();
        unread -= bytes.size();
        return bytes;
    };

    std::string data;
    data.reserve(std::min(size, std::min(entry.packedSize, fileSize_) * PLAUSIBLE_RATIO));
    // Summed as each piece arrives, while it is still in the cache: a large member read whole is past it by the end.
    const bool whole = size == entry.size;
    uLong crc = crc32_z(0, nullptr, 0);
    const auto sum = [&](size_t start) {
        if (whole)
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data.data() + start), data.size() - start);
    };
    bool ended = false;
    if (entry.method == STORED) {
        CheckZip(size <= entry.packedSize);
        while (data.size() < size) {
            const ByteSpan bytes = input();
            CheckZip(!bytes.empty());
            const size_t start = data.size();
            data.append(AsText(bytes.first(std::min<uint64_t>(bytes.size(), size - data.size()))));
            sum(start);
        }
        ended = size == entry.packedSize;
    } else {
        inflateReset(&inflater_);
        inflater_.avail_in = 0;
        char more;
        // Past the size, one byte more tells whether the data ends there.
        while (!ended && data.size() <= size) {
            if (inflater_.avail_in == 0) {
                const ByteSpan bytes = input();
                inflater_.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(bytes.data()));
                inflater_.avail_in = static_cast<uInt>(bytes.size());
            }
            const size_t start = data.size();
            const auto wanted = static_cast<uInt>(std::min(size - start, CHUNK_SIZE));
            if (wanted == 0 && !(whole && entry.zip64))
                break;
            data.resize(start + wanted);
            inflater_.next_out = reinterpret_cast<Bytef*>(wanted ? data.data() + start : &more);
            inflater_.avail_out = wanted ? wanted : 1;
            const uInt inputBefore = inflater_.avail_in, outputBefore = inflater_.avail_out;
            // Finishing at every call keeps no window when the member ends within this call's room.
            const int result = inflate(&inflater_, Z_FINISH);
            const bool progressed = inflater_.avail_in != inputBefore || inflater_.avail_out != outputBefore;
            data.resize(start + wanted - (wanted ? inflater_.avail_out : 0));
            sum(start);
            if (wanted == 0 && inflater_.avail_out == 0)
                ThrowBadZip();
            if (result == Z_STREAM_END)
                ended = true;
            else if (result != Z_OK && !(result == Z_BUF_ERROR && progressed))
                throw std::system_error(result, zip_category());
        }
    }
    CheckZip(data.size() == size);
    if (whole) {
        CheckZip(ended || !entry.zip64);
        if (crc != entry.crc)
            throw std::system_error(ZIP_BAD_CRC, zip_category());
    }
    return data;
}

} // namespace FS
