// Loading paks and reading from them, against the bare libraries underneath.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <unordered_map>

#include <unzip.h>

#include "common/unique_fd.h"
#include "engine/core/cvar_registry.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_path.h"
#include "harness/bench.h"
#include "standin/content/pak.h"
#include "support/temp_dir.h"

namespace {

constexpr size_t SMALL_COUNT = 20'000;
constexpr size_t SMALL_SIZE = 4096;
constexpr size_t LARGE_SIZE = 32 << 20;
/// A mount takes some milliseconds, so that fewer rounds leave the figure unsteady.
constexpr int MOUNT_ROUNDS = 41;

/// Words and numbers, which deflate to about a third, as scripts and models do.
std::string MakeContent(size_t size, std::minstd_rand& random) {
    constexpr std::string_view WORDS[] = {"vertex ", "weight ", "( ", ") ", "map textures/", "blend add\n", "\t"};
    std::string text;
    while (text.size() < size) {
        text += WORDS[random() % std::size(WORDS)];
        text += std::to_string(random() % 100);
    }
    text.resize(size);
    return text;
}

struct Member {
    std::string name;
    /// Where its local header starts, and where its deflated bytes start and end.
    int64_t header, data, end;
    uLong crc;
};

/// A pak on disk, and where its members lie, in random order.
class Sample {
public:
    Sample(size_t count, size_t size) : size_(size) {
        std::minstd_rand random;
        Content::Pak pak;
        for (size_t i = 0; i < count; i++)
            pak.Add(Str::Format("textures/set%d/file%d.dat", i % 100, i), MakeContent(size, random));
        pak.Save(path_);
        Walk([&](unzFile zip, const char* name, const unz_file_info64& info) {
            int method = 0;
            unzOpenCurrentFile2(zip, &method, nullptr, true);
            const auto data = static_cast<int64_t>(unzGetCurrentFileZStreamPos64(zip));
            constexpr int64_t LOCAL_HEADER_SIZE = 30;
            const int64_t header =
                data - LOCAL_HEADER_SIZE - int64_t(info.size_filename) - unzGetLocalExtrafield(zip, nullptr, 0);
            members_.push_back({name, header, data, data + int64_t(info.compressed_size), info.crc});
        });
        file_.Reset(open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        std::shuffle(members_.begin(), members_.end(), random);
        Cvar::SetValue("logs.level.fs", "warning");
    }

    void Walk(auto visit) const {
        unzFile zip = unzOpen64(path_.c_str());
        for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
            char name[256];
            unz_file_info64 info;
            unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
            visit(zip, name, info);
        }
        unzClose(zip);
    }

    /// Returns the seconds that loading took.
    double Mount() const {
        FS::PakPath::ClearPaks();
        double seconds = Bench::Time([&] {
            FS::PakPath::InternalLoadPak({{"a", "1"}, FS::PAK_ZIP, path_}, {}, "", true);
        });
        Bench::Check(FS::PakPath::fileMap.size() == members_.size(), "members are missing");
        return seconds;
    }

    /// Where the floor puts a member, as the mount's table does: its entry's offset and its name as given.
    struct Location {
        int64_t offset;
        std::string name;
    };
    using Table = std::unordered_map<std::string, Location>;

    /// The floor of a mount: one read of the central directory, then a walk over its records in memory that puts
    /// each member's name, folded to lower case, in a table with where the member is.
    Table WalkDirectory() const {
        // The archive has no comment, so its end record takes the last bytes.
        constexpr size_t END_SIZE = 22, RECORD_SIZE = 46;
        constexpr uint32_t END_MARK = 0x06054b50, RECORD_MARK = 0x02014b50;
        const auto word = [](const char* at, int bytes) {
            uint32_t value = 0;
            std::memcpy(&value, at, bytes);
            return value;
        };
        const UniqueFd file(open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        const off_t end = lseek(file.Get(), 0, SEEK_END);
        char last[END_SIZE];
        Bench::Check(pread(file.Get(), last, END_SIZE, end - off_t{END_SIZE}) == END_SIZE && word(last, 4) == END_MARK,
                     "no end record");
        const uint32_t directoryStart = word(last + 16, 4);
        std::vector<char> directory(word(last + 12, 4));
        Bench::Check(pread(file.Get(), directory.data(), directory.size(), directoryStart) == ssize_t(directory.size()),
                     "short directory");

        Table table;
        table.reserve(word(last + 10, 2));
        for (const char* record = directory.data(); record + RECORD_SIZE <= directory.data() + directory.size();) {
            Bench::Check(word(record, 4) == RECORD_MARK, "not a directory record");
            const uint32_t nameSize = word(record + 28, 2);
            std::string name(record + RECORD_SIZE, nameSize);
            std::string folded = name;
            for (char& c : folded) {
                if (c >= 'A' && c <= 'Z')
                    c += 'a' - 'A';
            }
            table.try_emplace(std::move(folded), directoryStart + (record - directory.data()), std::move(name));
            record += RECORD_SIZE + nameSize + word(record + 30, 2) + word(record + 32, 2);
        }
        return table;
    }

    /// Whether the floor's table has the mount's names and offsets.
    bool SameAsMounted(const Table& table) const {
        if (table.size() != FS::PakPath::fileMap.size())
            return false;
        for (const auto& [folded, location] : FS::PakPath::fileMap) {
            const auto found = table.find(folded);
            if (found == table.end() || found->second.offset != location.offset || found->second.name != location.name)
                return false;
        }
        return true;
    }

    Bench::Figures CompareReading() const {
        Mount();
        for (const Member& member : members_)
            Bench::Check(Crc(FS::PakPath::ReadFile(member.name).data()) == member.crc, "wrong content");
        return Bench::Compare([&] { ReadAll(); }, [&] { ReadBare(); });
    }

private:
    uLong Crc(const void* data) const { return crc32_z(0, static_cast<const Bytef*>(data), size_); }

    void ReadAll() const {
        for (const Member& member : members_)
            Bench::Check(FS::PakPath::ReadFile(member.name).size() == size_, "wrong size");
    }

    /// The floor of reading: one read of each member's local header and deflated bytes into a buffer that is used
    /// again, inflated into a new buffer for each member and checked against its CRC.
    void ReadBare() const {
        z_stream stream = {};
        inflateInit2(&stream, -MAX_WBITS);
        for (const Member& member : members_) {
            packed_.resize(std::max<size_t>(packed_.size(), member.end - member.header));
            const auto wanted = static_cast<ssize_t>(member.end - member.header);
            Bench::Check(pread(file_.Get(), packed_.data(), wanted, member.header) == wanted, "short read");
            auto content = std::make_unique_for_overwrite<Bytef[]>(size_);
            inflateReset(&stream);
            stream.next_in = packed_.data() + (member.data - member.header);
            stream.avail_in = member.end - member.data;
            stream.next_out = content.get();
            stream.avail_out = size_;
            Bench::Check(inflate(&stream, Z_FINISH) == Z_STREAM_END && Crc(content.get()) == member.crc, "bad inflate");
        }
        inflateEnd(&stream);
    }

    size_t size_;
    Testing::TempDir folder_;
    std::string path_ = folder_.Path("a_1.tvx");
    std::vector<Member> members_;
    UniqueFd file_;
    /// Kept from read to read, as the engine keeps its own.
    mutable std::vector<Bytef> packed_;
};

const Bench::Case mount("pak-mount", 2.3, [] {
    Sample sample(SMALL_COUNT, SMALL_SIZE);
    sample.Mount();
    Bench::Check(sample.SameAsMounted(sample.WalkDirectory()), "the walk's table differs from the mount's");
    // As with the mount, whose table is cleared before its timing starts, the floor's table goes after its timing.
    auto walk = [&] {
        Sample::Table table;
        const double seconds = Bench::Time([&] { table = sample.WalkDirectory(); });
        Bench::Check(table.size() == SMALL_COUNT, "the walk ended early");
        return seconds;
    };
    return Bench::CompareMeasured([&] { return sample.Mount(); }, walk, MOUNT_ROUNDS);
});

const Bench::Case readSmall("pak-read-small", 1.25, [] { return Sample(SMALL_COUNT, SMALL_SIZE).CompareReading(); });
const Bench::Case readLarge("pak-read-large", 1.2, [] { return Sample(1, LARGE_SIZE).CompareReading(); });

} // namespace
