/*
 * Wraps the system's file calls so that a failure reaches the caller through `err`. The internal
 * helpers throw by way of ThrowUnless, and most public functions run them inside ReportOutcome.
 * Opening goes from a descriptor in a UniqueFd to a buffered File, which takes over ownership once
 * the stream exists. The three listings share one recursive walk, and moving falls back on a copy.
 * No state is kept between calls.
 */
#include "engine/filesystem/raw_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "common/format.h"
#include "common/scope_exit.h"
#include "engine/filesystem/path.h"

namespace FS {

std::optional<std::string> GetRealPath(std::string_view path, std::string& error) {
    char resolved[PATH_MAX];
    if (realpath(std::string(path).c_str(), resolved))
        return resolved;
    error = std::generic_category().message(errno);
    return std::nullopt;
}

bool LiesInside(std::string_view path, std::string_view root) {
    std::string ignored;
    const std::optional<std::string> resolved = GetRealPath(path, ignored);
    // The character after the root must be '/': for the root "/a/b", "/a/b/c" passes, while
    // "/a/bc" and "/a/b" itself do not. The size is compared first so that the index stays in
    // range.
    return resolved && resolved->size() > root.size() && resolved->starts_with(root) && (*resolved)[root.size()] == '/';
}

} // namespace FS

namespace FS::RawPath {
namespace {

constexpr mode_t FILE_PERMISSIONS = 0666;
constexpr mode_t FOLDER_PERMISSIONS = 0700;
constexpr size_t COPY_BLOCK_SIZE = 65536;

/// Indexed by openMode_t.
constexpr struct {
    int flags;
    // Must agree with the access in `flags`, or fdopen fails. fdopen itself creates and truncates
    // nothing; the flags do that.
    const char* streamMode;
} OPEN_MODES[] = {
    {O_RDONLY, "rb"},
    {O_WRONLY | O_CREAT | O_TRUNC, "wb"},
    {O_WRONLY | O_CREAT | O_APPEND, "ab"},
    {O_RDWR | O_CREAT, "rb+"},
};

// Relies on errno after a failure, so nothing that may change it can come between the system call
// and this.
void ThrowUnless(bool succeeded) {
    ReportErrno(throw_err, succeeded);
}

bool IsFolder(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

UniqueFd Open(const std::string& path, openMode_t mode) {
    auto tryOpen = [&] { return UniqueFd(open(path.c_str(), OPEN_MODES[mode].flags | O_CLOEXEC, FILE_PERMISSIONS)); };
    UniqueFd fd = tryOpen();
    // Parents are made only after a first attempt fails for want of them, so the usual open costs
    // one call.
    if (!fd && mode != MODE_READ && errno == ENOENT) {
        CreatePathTo(path);
        fd = tryOpen();
    }
    ThrowUnless(static_cast<bool>(fd));

    if (mode == MODE_READ) {
        struct stat status;
        ThrowUnless(fstat(fd.Get(), &status) == 0);
        if (S_ISDIR(status.st_mode))
            throw std::system_error(std::make_error_code(std::errc::is_a_directory));
    }
    return fd;
}

/// Goes through a sibling of `dest`, so that a failure leaves no half-written file under that name.
void Copy(const std::string& dest, const std::string& src) {
    File from = OpenRead(src);
    // A sibling is in the same folder as `dest`, so the final rename can replace it in one step.
    // The thread id keeps copies by different threads apart.
    std::string sibling = Str::Format("%s.%d.part", dest, gettid());
    File to = OpenMode(sibling, MODE_WRITE);
    // Also runs after success, when the rename has already taken this name away and nothing is
    // left to remove.
    ScopeExit discard([&] { unlink(sibling.c_str()); });

    std::vector<char> block(COPY_BLOCK_SIZE);
    while (size_t count = from.Read(block.data(), block.size()))
        to.Write(block.data(), count);
    to.Close();
    ThrowUnless(std::rename(sibling.c_str(), dest.c_str()) == 0);
}

/// Null at the end of the folder.
const dirent* NextEntry(DIR* folder) {
    // readdir returns null both at the end and on an error, and sets errno only for the error.
    errno = 0;
    const dirent* entry = readdir(folder);
    ThrowUnless(entry || errno == 0);
    return entry;
}

enum class Walk { NONE, ALL, UNLINKED };

void List(std::string_view root, const std::string& subfolder, Walk walk, std::vector<std::string>& names) {
    std::string path = Path::Build(root, subfolder);
    DIR* folder = opendir(path.c_str());
    ThrowUnless(folder != nullptr);
    ScopeExit closeFolder([&] { closedir(folder); });

    while (const dirent* entry = NextEntry(folder)) {
        const std::string entryPath = Path::Build(path, entry->d_name);
        struct stat status;
        // IsValid rejects "." and "..", since a name may not start with a '.'; without that the
        // walk would climb out of the folder.
        if (!Path::IsValid(entry->d_name, false) || lstat(entryPath.c_str(), &status) != 0)
            continue;
        // A link is taken for what it leads to; a walk that must stay within the folder does not enter a linked one,
        // which could loop or lead anywhere.
        const bool isLink = S_ISLNK(status.st_mode);
        if (isLink && stat(entryPath.c_str(), &status) != 0)
            continue;
        const bool isFile = S_ISREG(status.st_mode);
        if (!isFile && !S_ISDIR(status.st_mode))
            continue;
        std::string name = subfolder + entry->d_name + (isFile ? "" : "/");
        names.push_back(name);
        if (!isFile && (walk == Walk::ALL || (walk == Walk::UNLINKED && !isLink)))
            List(root, name, walk, names);
    }
}

} // namespace

UniqueFd OpenDescriptor(std::string_view path, openMode_t mode, std::error_code& err) {
    UniqueFd fd;
    ReportOutcome(err, [&] { fd = Open(std::string(path), mode); });
    return fd;
}

File OpenMode(std::string_view path, openMode_t mode, std::error_code& err) {
    UniqueFd fd = OpenDescriptor(path, mode, err);
    if (!fd)
        return {};
    // On success the stream owns the descriptor, so it is released to avoid a second close. On
    // failure `fd` still closes it.
    File file(fdopen(fd.Get(), OPEN_MODES[mode].streamMode));
    if (file)
        fd.Release();
    else
        ReportErrno(err);
    return file;
}

File OpenRead(std::string_view path, std::error_code& err) {
    return OpenMode(path, MODE_READ, err);
}

File OpenReadBeneath(std::string_view folder, std::string_view name, std::error_code& err) {
    File file;
    ReportOutcome(err, [&] {
        const UniqueFd root(open(std::string(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ThrowUnless(static_cast<bool>(root));
        // Without blocking: a pipe put there would otherwise wait for a writer.
        open_how how{.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK, .mode = 0, .resolve = RESOLVE_BENEATH};
        // Resolving and opening are one step in the kernel, so a link swapped in meanwhile cannot
        // lead outside the folder.
        UniqueFd fd(static_cast<int>(syscall(SYS_openat2, root.Get(), std::string(name).c_str(), &how, sizeof how)));
        if (!fd && errno == ENOSYS) {
            // An older kernel: the real path is checked, then opened as it stands, with no link left to follow.
            std::string error;
            const std::optional<std::string> base = GetRealPath(folder, error);
            const std::optional<std::string> resolved = GetRealPath(Path::Build(folder, name), error);
            if (!base || !resolved || !LiesInside(*resolved, *base))
                throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory));
            fd = UniqueFd(open(resolved->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        }
        ThrowUnless(static_cast<bool>(fd));
        struct stat status;
        ThrowUnless(fstat(fd.Get(), &status) == 0);
        if (!S_ISREG(status.st_mode))
            throw std::system_error(std::make_error_code(std::errc::invalid_argument));
        // Reads of the file itself may wait, as for any other.
        ThrowUnless(fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) == 0);
        file = File(fdopen(fd.Get(), "rb"));
        ThrowUnless(static_cast<bool>(file));
        fd.Release();
    });
    return file;
}

void CreatePathTo(std::string_view path, std::error_code& err) {
    // Skips leading slashes, as the root needs no making. "/a/b/c" makes "/a", then "/a/b", and
    // leaves "c" to the caller.
    for (size_t end = path.find('/', path.find_first_not_of('/')); end != path.npos; end = path.find('/', end + 1)) {
        std::string folder(path.substr(0, end));
        // EEXIST is accepted because another thread or process may make the folder between the
        // test and mkdir.
        if (!IsFolder(folder) && mkdir(folder.c_str(), FOLDER_PERMISSIONS) != 0 && errno != EEXIST)
            return ReportErrno(err);
    }
    ReportSuccess(err);
}

void MoveFile(std::string_view dest, std::string_view src, std::error_code& err) {
    ReportOutcome(err, [to = std::string(dest), from = std::string(src)] {
        // A rename cannot cross file systems. The copy is tried after any failure, and an obstacle
        // such as a missing source is then thrown from there. The source is deleted only once the
        // copy is complete.
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            Copy(to, from);
            DeleteFile(from);
        }
    });
}

void RenameFile(std::string_view dest, std::string_view src, std::error_code& err) {
    ReportErrno(err, std::rename(std::string(src).c_str(), std::string(dest).c_str()) == 0);
}

void DeleteFile(std::string_view path, std::error_code& err) {
    ReportErrno(err, unlink(std::string(path).c_str()) == 0);
}

int64_t FileTimestamp(std::string_view path, std::error_code& err) {
    // Zeroed so that a failure that does not throw gives 0.
    struct stat status = {};
    ReportErrno(err, stat(std::string(path).c_str(), &status) == 0);
    return std::max(status.st_mtime, status.st_ctime);
}

std::vector<std::string> ListFiles(std::string_view path, std::error_code& err) {
    // Lives outside the lambda, so that entries found before an error are still returned.
    std::vector<std::string> names;
    ReportOutcome(err, [&] { List(path, "", Walk::NONE, names); });
    return names;
}

std::vector<std::string> ListFilesRecursive(std::string_view path, std::error_code& err) {
    std::vector<std::string> names;
    ReportOutcome(err, [&] { List(path, "", Walk::ALL, names); });
    return names;
}

std::vector<std::string> ListFilesWithin(std::string_view path, std::error_code& err) {
    std::vector<std::string> names;
    ReportOutcome(err, [&] { List(path, "", Walk::UNLINKED, names); });
    return names;
}

} // namespace FS::RawPath
