/*
 * Turns file system failures into standard error codes, then either stores them in the caller's
 * err or throws them. The reporting functions all come down to that choice, made by comparing the
 * address of err with that of throw_err.
 */
#include "engine/filesystem/error.h"

#include <cerrno>

#include "common/format.h"

namespace FS {
namespace {

class Category final : public std::error_category {
public:
    const char* name() const noexcept override { return "filesystem"; }

    std::string message(int code) const override {
        switch (static_cast<filesystem_error>(code)) {
        case filesystem_error::invalid_filename: return "Filename contains invalid characters";
        case filesystem_error::no_such_file: return "No such file";
        case filesystem_error::no_such_directory: return "No such directory";
        case filesystem_error::wrong_pak_checksum: return "Pak checksum incorrect";
        case filesystem_error::missing_dependency: return "Missing dependency";
        case filesystem_error::io_error: return "I/O error";
        case filesystem_error::holds_too_much: return "Files read from paks would hold too much";
        }
        return "Unknown error";
    }
};

} // namespace

std::error_code throw_err;

const std::error_category& filesystem_category() {
    // Error categories compare by address, so all codes must share this one object, which is built
    // at the first call.
    static const Category category;
    return category;
}

std::error_code make_error_code(filesystem_error error) {
    return {static_cast<int>(error), filesystem_category()};
}

// The base is built before text_, so code() already holds the error when its message is formatted.
filesystem_exception::filesystem_exception(filesystem_error error, std::string_view detail)
    : std::system_error(error), text_(Str::Format("%s [%s]", code().message(), detail)) {}

void Report(std::error_code& err, std::error_code code) {
    if (&err != &throw_err)
        err = code;
    else if (code)
        throw std::system_error(code);
}

void Report(std::error_code& err, filesystem_error error, std::string_view detail) {
    if (&err == &throw_err)
        throw filesystem_exception(error, detail);
    err = error;
}

void ReportErrno(std::error_code& err, bool succeeded) {
    // errno is meaningful only straight after the failed call. If it is 0, io_error stands in,
    // because a code of value 0 would read as success.
    if (succeeded)
        ReportSuccess(err);
    else if (errno != 0)
        Report(err, {errno, std::generic_category()});
    else
        Report(err, filesystem_error::io_error);
}

void ReportSuccess(std::error_code& err) {
    // The empty code clears an ordinary err, while throw_err is left unwritten.
    Report(err, {});
}

} // namespace FS
