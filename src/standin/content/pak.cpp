/*
 * Collects named members in memory and turns them into a zip archive. Files, folders and links all
 * end up in members_, and nothing is compressed until Zip walks that map in the order of names.
 * Zip fills two buffers side by side, the members and the central directory that points back at
 * them, then joins them and closes with the end record. Save writes the result by way of a
 * temporary file.
 */
#include "standin/content/pak.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>

#define ZLIB_CONST
#include <zlib.h>

namespace fs = std::filesystem;

namespace Content {
namespace {

constexpr uint32_t LOCAL_HEADER_MAGIC = 0x04034b50;
constexpr uint32_t DIRECTORY_ENTRY_MAGIC = 0x02014b50;
constexpr uint32_t END_RECORD_MAGIC = 0x06054b50;

constexpr uint16_t ZIP_VERSION = 20;
constexpr uint16_t MADE_ON_UNIX = 3 << 8 | ZIP_VERSION;
constexpr uint16_t STORED = 0;
constexpr uint16_t DEFLATED = 8;
/// 1 January 1980, the earliest that the format has.
constexpr uint16_t DATE = 1 << 5 | 1;
constexpr uint16_t NONE = 0;

/// A field's largest value is the mark that says "see zip64".
template <typename T>
T Narrow(size_t value) {
    // One is added so that the largest value itself is refused: as uint16_t, 65534 passes and
    // 65535 throws.
    if (!std::in_range<T>(value + 1))
        throw std::runtime_error("the pak would need zip64");
    return static_cast<T>(value);
}

const Bytef* ZlibBytes(std::string_view text) {
    return reinterpret_cast<const Bytef*>(text.data());
}

/// Nothing, unless deflating makes the content smaller.
std::optional<std::string> Deflate(std::string_view content) {
    constexpr int MEMORY_LEVEL = 8;
    std::string packed(content.size(), '\0');
    z_stream stream = {.next_in = ZlibBytes(content),
                       .avail_in = Narrow<uInt>(content.size()),
                       .next_out = reinterpret_cast<Bytef*>(packed.data()),
                       .avail_out = Narrow<uInt>(packed.size())};
    // Negative window bits ask for a raw deflate stream, without zlib's header and checksum, which
    // is what zip members hold.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    // The buffer is only as large as the content, so deflate runs out of room when packing does
    // not pay. Asking for a spare byte also turns down an equal size, and empty content.
    bool fits = deflate(&stream, Z_FINISH) == Z_STREAM_END && stream.avail_out > 0;
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return fits ? std::optional(std::move(packed)) : std::nullopt;
}

/// Appends a member to the archive's body, and its entry to the central directory.
void WriteMember(ByteWriter& body, ByteWriter& directory, std::string_view name, std::string_view content,
                 uint32_t mode) {
    std::optional<std::string> packed = Deflate(content);
    std::string_view data = packed ? *packed : content;
    auto crc = static_cast<uint32_t>(crc32_z(0, ZlibBytes(content), content.size()));

    // Both headers have this run of fields; the unused ones are flags, time and the extra field's length.
    ByteWriter shared;
    shared.Write(ZIP_VERSION, NONE, packed ? DEFLATED : STORED, NONE, DATE, crc, Narrow<uint32_t>(data.size()),
                 Narrow<uint32_t>(content.size()), Narrow<uint16_t>(name.size()), NONE);

    // The directory entry goes first because body.Size() is the offset of the local header only
    // until that header is written. The file mode takes the high half of the external attributes,
    // where readers look for it in archives made on Unix.
    directory.Write(DIRECTORY_ENTRY_MAGIC, MADE_ON_UNIX);
    directory.Append(shared.View());
    // No comment, disk number or internal attributes.
    directory.Write(NONE, NONE, NONE, mode << 16, Narrow<uint32_t>(body.Size()));
    directory.Append(name);

    body.Write(LOCAL_HEADER_MAGIC);
    body.Append(shared.View());
    body.Append(name);
    body.Append(data);
}

} // namespace

void Pak::Add(std::string_view name, std::string_view content) {
    members_[std::string(name)] = {std::string(content), false};
}

void Pak::Add(std::string_view name, ByteSpan content) {
    Add(name, AsText(content));
}

void Pak::AddLink(std::string_view name, std::string_view target) {
    // A link is a member like the others, with the target path as its content; the mode that Zip
    // gives it makes it a link.
    members_[std::string(name)] = {std::string(target), true};
}

void Pak::AddFile(std::string_view name, const std::string& path) {
    std::string content(fs::file_size(path), '\0');
    if (!std::ifstream(path, std::ios::binary).read(content.data(), std::ssize(content)))
        throw std::runtime_error("cannot read " + path);
    Add(name, content);
}

void Pak::AddFolder(const std::string& path) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) {
        // is_regular_file follows links, so a link to a file is added as that file's content.
        // Below `base`, base/maps/a.bsp is named maps/a.bsp; folders get no member of their own.
        if (entry.is_regular_file())
            AddFile(entry.path().lexically_relative(path).string(), entry.path());
    }
}

std::string Pak::Zip() const {
    ByteWriter body;
    ByteWriter directory;
    for (const auto& [name, member] : members_)
        WriteMember(body, directory, name, member.content, member.isLink ? S_IFLNK | 0777 : S_IFREG | 0644);

    auto directoryOffset = Narrow<uint32_t>(body.Size());
    auto count = Narrow<uint16_t>(members_.size());
    body.Append(directory.View());
    body.Write(END_RECORD_MAGIC, NONE, NONE, count, count, Narrow<uint32_t>(directory.Size()), directoryOffset, NONE);
    return std::string(AsText(body.View()));
}

void Pak::Save(const std::string& path) const {
    // Replacing the file, not overwriting it, leaves a running engine its old pak.
    std::string zip = Zip();
    // The temporary file lies next to the target, so the rename stays within one file system. The
    // flush brings out a failed write before the old pak is replaced.
    std::string temporary = path + ".tmp";
    // A bare file name has an empty parent path; absolute gives it a real one.
    fs::create_directories(fs::absolute(path).parent_path());
    if (!std::ofstream(temporary, std::ios::binary).write(zip.data(), std::ssize(zip)).flush())
        throw std::runtime_error("cannot write " + temporary);
    fs::rename(temporary, path);
}

} // namespace Content
