/*
 * Gives tests a scratch folder, whole-file reading and writing, paths into the build and source
 * trees, and shell commands. Failures throw, except in the destructor. A path that Write returns
 * is good only while its TempDir lives.
 */
#include "support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace Testing {

TempDir::TempDir() : path_(fs::temp_directory_path() / "torvex-XXXXXX") {
    // mkdtemp replaces the X's inside path_ itself, so path_ then holds the real name.
    if (!mkdtemp(path_.data()))
        throw std::runtime_error("cannot make " + path_);
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without a filesystem_error, which must not
    // leave a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TempDir::Write(std::string_view name, std::string_view content) const {
    fs::path path = Path(name);
    fs::create_directories(path.parent_path());
    // The flush brings out errors that buffering would hide until the file closes, such as a full
    // disk.
    if (!std::ofstream(path, std::ios::binary).write(content.data(), std::ssize(content)).flush())
        throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::string TempDir::Read(std::string_view name) const {
    return ReadFile(Path(name));
}

bool TempDir::Exists(std::string_view name) const {
    return fs::exists(Path(name));
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << file.rdbuf();
    return std::move(content).str();
}

std::string BuildPath(std::string_view name) {
    // Two steps up from the program: /b/tests/run gives /b.
    fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    return name.empty() ? build : build / name;
}

std::string SourcePath(std::string_view name) {
    return fs::path(TORVEX_SOURCE_DIR) / name;
}

std::string Shell(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "re");
    if (!pipe)
        throw std::runtime_error("cannot run: " + command);
    std::string output;
    char buffer[4096];
    while (size_t count = std::fread(buffer, 1, sizeof(buffer), pipe))
        output.append(buffer, count);
    // Any status but 0 counts as failure: a nonzero exit, a signal, or pclose itself failing with
    // -1.
    if (pclose(pipe) != 0)
        throw std::runtime_error("failed: " + command + "\n" + output);
    return output;
}

} // namespace Testing
