/*
 * Turns paths relative to the home folder into host paths and hands them to RawPath. The
 * operations go through Resolve first, so a path that Path::IsValid rejects ends in an error and
 * never reaches RawPath. CompleteFilename builds on ListFiles and filters what it returns.
 */
#include "engine/filesystem/home_path.h"

#include <unistd.h>

#include "engine/filesystem/path.h"
#include "engine/filesystem/raw_path.h"

namespace FS {

std::string homePath;
std::string libPath;

} // namespace FS

namespace FS::HomePath {
namespace {

/// The host path, or nothing after reporting that the relative one breaks the rule.
std::optional<std::string> Resolve(std::string_view path, bool allowFolder, std::error_code& err) {
    if (Path::IsValid(path, allowFolder))
        return Path::Build(homePath, path);
    Report(err, filesystem_error::invalid_filename, path);
    return std::nullopt;
}

} // namespace

File OpenMode(std::string_view path, openMode_t mode, std::error_code& err) {
    auto host = Resolve(path, false, err);
    return host ? RawPath::OpenMode(*host, mode, err) : File();
}

std::string ReadFile(std::string_view path, std::error_code& err) {
    File file = OpenMode(path, MODE_READ, err);
    // An empty result may also come from an empty file; only err tells that from a failure.
    return file ? file.ReadAll(err) : "";
}

bool FileExists(std::string_view path) {
    std::error_code ignored;
    auto host = Resolve(path, false, ignored);
    // access follows links, so a link whose target is gone counts as missing.
    return host && access(host->c_str(), F_OK) == 0;
}

void MoveFile(std::string_view dest, std::string_view src, std::error_code& err) {
    if (auto to = Resolve(dest, false, err)) {
        if (auto from = Resolve(src, false, err))
            RawPath::MoveFile(*to, *from, err);
    }
}

void RenameFile(std::string_view dest, std::string_view src, std::error_code& err) {
    auto to = Resolve(dest, false, err);
    // Both paths are resolved before any folder is made, and the source only if the destination
    // passed, so err keeps the first failure and a refused path leaves the disk as it was.
    auto from = to ? Resolve(src, false, err) : std::nullopt;
    if (!from)
        return;
    RawPath::CreatePathTo(*to, err);
    if (!err)
        RawPath::RenameFile(*to, *from, err);
}

void DeleteFile(std::string_view path, std::error_code& err) {
    if (auto host = Resolve(path, false, err))
        RawPath::DeleteFile(*host, err);
}

int64_t FileTimestamp(std::string_view path, std::error_code& err) {
    auto host = Resolve(path, false, err);
    return host ? RawPath::FileTimestamp(*host, err) : 0;
}

std::vector<std::string> ListFiles(std::string_view path, std::error_code& err) {
    auto host = Resolve(path, true, err);
    return host ? RawPath::ListFiles(*host, err) : std::vector<std::string>();
}

std::vector<std::string> ListFilesRecursive(std::string_view path, std::error_code& err) {
    auto host = Resolve(path, true, err);
    return host ? RawPath::ListFilesRecursive(*host, err) : std::vector<std::string>();
}

Cmd::CompletionResult CompleteFilename(std::string_view prefix, std::string_view root, std::string_view extension,
                                       bool allowSubdirs, bool stripExtension) {
    std::string folder = prefix.ends_with('/') ? std::string(prefix) : Path::DirName(prefix);
    if (!folder.empty() && !allowSubdirs)
        return {};

    std::error_code err;
    std::vector<std::string> names = ListFiles(Path::Build(root, folder), err);
    // A folder that cannot be opened merely has nothing to offer; one that breaks off is an error.
    if (!names.empty())
        Report(throw_err, err);

    Cmd::CompletionResult result;
    for (const std::string& name : names) {
        bool isFolder = name.ends_with('/');
        // A folder is compared as if its extension were "/", so ".cfg" leaves folders out unless
        // allowSubdirs lets them through, and an empty extension lets everything pass.
        if (!extension.empty() && extension != (isFolder ? "/" : Path::Extension(name)) && !(allowSubdirs && isFolder))
            continue;
        // The folder goes back in front because names are relative to it, while the prefix is
        // relative to root: folder "a" and name "b.cfg" give "a/b.cfg", or "a/b" when stripped.
        // Stripping waits until here, since the test above needs the extension.
        std::string candidate = Path::Build(folder, stripExtension ? Path::StripExtension(name) : name);
        if (candidate.starts_with(prefix))
            result.emplace_back(std::move(candidate), "");
    }
    return result;
}

} // namespace FS::HomePath
