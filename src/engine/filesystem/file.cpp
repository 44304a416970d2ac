/*
 * Wraps a C stream so that its failures reach the caller as an error code or a throw. Operations
 * other than Close first pass CheckOpen, then hand the outcome of the C call to ReportErrno, which
 * reads errno, so no other call that may change errno belongs between the two.
 */
#include "engine/filesystem/file.h"

#include <sys/stat.h>

namespace FS {

bool File::CheckOpen(std::error_code& err) const {
    if (!stream_)
        Report(err, std::make_error_code(std::errc::bad_file_descriptor));
    return stream_ != nullptr;
}

void File::Close(std::error_code& err) {
    // release() gives up the pointer before fclose runs, since fclose ends the stream even when it
    // fails and Closer must not close it again.
    if (stream_)
        ReportErrno(err, std::fclose(stream_.release()) == 0);
}

int64_t File::Length(std::error_code& err) const {
    struct stat status = {};
    if (CheckOpen(err))
        ReportErrno(err, fstat(fileno(stream_.get()), &status) == 0);
    return status.st_size;
}

int64_t File::Tell(std::error_code& err) const {
    if (!CheckOpen(err))
        return 0;
    off_t position = ftello(stream_.get());
    ReportErrno(err, position >= 0);
    return err ? 0 : position;
}

void File::Seek(int64_t offset, int origin, std::error_code& err) const {
    if (CheckOpen(err))
        ReportErrno(err, fseeko(stream_.get(), offset, origin) == 0);
}

void File::SeekSet(int64_t offset, std::error_code& err) const {
    Seek(offset, SEEK_SET, err);
}

void File::SeekCur(int64_t offset, std::error_code& err) const {
    Seek(offset, SEEK_CUR, err);
}

void File::SeekEnd(int64_t offset, std::error_code& err) const {
    Seek(offset, SEEK_END, err);
}

size_t File::Read(void* buffer, size_t count, std::error_code& err) const {
    if (!CheckOpen(err))
        return 0;
    // The indicator is sticky, and an earlier failure must not turn this read's end of file into one.
    std::clearerr(stream_.get());
    size_t read = count > 0 ? std::fread(buffer, 1, count, stream_.get()) : 0;
    // A short count alone is no failure, as the end of the file gives one too; the error indicator
    // tells them apart.
    ReportErrno(err, !std::ferror(stream_.get()));
    return read;
}

std::string File::ReadAll(std::error_code& err) const {
    // The size is that of the whole file, but reading starts at the current position: at 40 in a
    // 100-byte file, the resize cuts the text to 60 bytes.
    std::string text(Length(err), '\0');
    if (!err)
        text.resize(Read(text.data(), text.size(), err));
    return text;
}

void File::Write(const void* buffer, size_t count, std::error_code& err) const {
    // Zero bytes succeed without calling fwrite, and a partial write is a failure.
    if (CheckOpen(err))
        ReportErrno(err, count == 0 || std::fwrite(buffer, 1, count, stream_.get()) == count);
}

void File::Write(std::string_view text, std::error_code& err) const {
    Write(text.data(), text.size(), err);
}

void File::Flush(std::error_code& err) const {
    if (CheckOpen(err))
        ReportErrno(err, std::fflush(stream_.get()) == 0);
}

void File::SetLineBuffered(std::error_code& err) const {
    constexpr size_t BUFFER_SIZE = 1024;
    if (CheckOpen(err))
        ReportErrno(err, std::setvbuf(stream_.get(), nullptr, _IOLBF, BUFFER_SIZE) == 0);
}

} // namespace FS
