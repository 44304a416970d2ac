#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace FS {

/// What one start of a module may leave in the home path: the files and folders that it makes, by opening or moving
/// (fs_maxWrittenFiles), and the bytes that it writes, with the hole before a write past a file's end
/// (fs_maxWrittenSize), counted as they go, whatever it deletes or writes over later. The first refusal is told, once.
/// Main thread only.
class WriteBudget {
public:
    /// `module` names it in the warning, as "CGame".
    explicit WriteBudget(std::string module) : module_(std::move(module)) {}

    /// Whether the module may make the file `path` of the home path and the folders on the way to it, as many of them
    /// as do not exist yet, and counts them. What exists takes nothing, nor does a path that no file may have.
    bool AdmitsFile(std::string_view path);
    /// Whether it may write `bytes` more, and counts them.
    bool AdmitsBytes(uint64_t bytes);

private:
    bool Refuse(std::string_view what);

    std::string module_;
    uint64_t entries_ = 0;
    uint64_t bytes_ = 0;
    bool told_ = false;
};

} // namespace FS
