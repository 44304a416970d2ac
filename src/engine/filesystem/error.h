#pragma once

#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "common/scope_exit.h"
#include "engine/core/process.h"

// Every operation of the file system that can fail takes a std::error_code, called `err`. Success
// clears it and failure sets it, unless it is FS::throw_err, the default: then failure throws a
// std::system_error.
namespace FS {

enum class filesystem_error {
    invalid_filename = 1,
    no_such_file,
    no_such_directory,
    wrong_pak_checksum,
    missing_dependency,
    io_error,
    holds_too_much,
};

const std::error_category& filesystem_category();
std::error_code make_error_code(filesystem_error error);

/// An error together with the path that it concerns: "<message> [<detail>]".
class filesystem_exception : public std::system_error {
public:
    filesystem_exception(filesystem_error error, std::string_view detail);
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

/// Recognised by its address and never written, so `if (err)` is false for it.
extern std::error_code throw_err;

/// Stores `code` in `err`, or throws it. An empty code is success.
void Report(std::error_code& err, std::error_code code);
/// Stores `error` in `err`, or throws it as a filesystem_exception.
void Report(std::error_code& err, filesystem_error error, std::string_view detail);
/// Reports the outcome of the system call that was just made: success, or else errno.
void ReportErrno(std::error_code& err, bool succeeded = false);
void ReportSuccess(std::error_code& err);

/// Runs steps that fail by throwing, and reports their outcome through `err`.
void ReportOutcome(std::error_code& err, auto&& steps) {
    try {
        steps();
        ReportSuccess(err);
    } catch (const std::system_error& error) {
        if (&err == &throw_err)
            throw;
        err = error.code();
    }
}

/// Runs steps whose memory depends on what they read, so that memory running short fails them alone: an allocation of
/// theirs that fails, otherwise fatal, becomes a std::system_error of std::errc::not_enough_memory.
decltype(auto) WithMemoryReported(auto&& steps) {
    const ScopedValue recoverable(Sys::recoverableAllocations, true);
    try {
        return steps();
    } catch (const std::bad_alloc&) {
        throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
    }
}

} // namespace FS

template <>
struct std::is_error_code_enum<FS::filesystem_error> : std::true_type {};
