/*
 * PNG files are decoded into RGBA8 images, and frames are encoded as 8-bit RGB, with memory
 * buffers in place of files on both sides. Reading goes in two stages: the header is parsed and
 * the conversions chosen, then the size is checked and the image allocated, then the rows are
 * decoded straight into it. Each stage sets its own jump target, because an error in the library
 * returns to the latest one.
 */
#include <png.h>

#include "engine/renderer/formats/image_reader.h"
#include "engine/renderer/formats/image_writer.h"

// libpng reports an error by a long jump, so no function between a setjmp and the library holds an object with a
// destructor.
namespace {

/// Ancillary chunks that a picture for the renderer has no use for, each name followed by a zero. They are skipped.
constexpr png_byte UNUSED_CHUNKS[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL\0tIME\0hIST\0sBIT\0pHYs\0oFFs\0";

class PngReader {
public:
    PngReader(const ImageFile& file, ImageReport& report) : file_(file), report_(report), input_(file.bytes) {}
    // A copy would destroy the same libpng structures a second time.
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    // Runs on every way out of Read, including those where one or both structures were never
    // created; libpng accepts null here.
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }

    std::optional<Image> Read() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &report_, png_user_error_fn, png_user_warning_fn);
        if (!png_)
            return Warn("failed png_create_read_struct()");
        info_ = png_create_info_struct(png_);
        if (!info_)
            return Warn("failed png_create_info_struct()");
        if (!ReadHeader())
            return Warn("first exception handler called");

        uint32_t width = png_get_image_width(png_, info_);
        uint32_t height = png_get_image_height(png_, info_);
        // The size comes from the file, so it is checked before anything is allocated from it. The
        // casts to int are reached only if the first check passed.
        if (!CheckImageSize("PNG", file_, width, height, report_) ||
            !CheckImageBytes(
                file_, Image::BytesFor(PixelFormat::RGBA8, static_cast<int>(width), static_cast<int>(height)), report_))
            return std::nullopt;

        Image image(PixelFormat::RGBA8, static_cast<int>(width), static_cast<int>(height));
        // libpng writes through these pointers into the image's own storage. The row distance of
        // four bytes per pixel holds only because AskForRgba has every format converted to that.
        std::vector<png_bytep> rows(height);
        for (size_t y = 0; y < height; y++)
            rows[y] = reinterpret_cast<png_bytep>(image.Data().data()) + y * width * RGBA_BYTES;
        // A failure here is only a warning: the image is still returned, with the rows that were
        // decoded before the error.
        if (!ReadRows(rows.data()))
            Warn("second exception handler called");
        return image;
    }

private:
    static void png_user_error_fn(png_structp png, const char* message) {
        static_cast<ImageReport*>(png_get_error_ptr(png))->Warn("libpng error: %s", message);
        // libpng requires that an error handler never return, so control goes back to the setjmp
        // in ReadHeader or ReadRows.
        png_longjmp(png, 1);
    }

    static void png_user_warning_fn(png_structp png, const char* message) {
        static_cast<ImageReport*>(png_get_error_ptr(png))->Warn("libpng warning: %s", message);
    }

    static void png_read_data(png_structp png, png_bytep data, size_t count) {
        ByteReader& input = *static_cast<ByteReader*>(png_get_io_ptr(png));
        ByteSpan bytes = input.Take(count);
        // Checked before the copy, since png_error does not come back and libpng expects exactly
        // the number of bytes it asked for.
        if (!input.Ok())
            png_error(png, "unexpected end of file");
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::byte*>(data));
    }

    // The nullopt result lets a caller report and leave in one statement; Read ignores it where it
    // goes on with a partial image.
    std::nullopt_t Warn(std::string_view what) {
        return report_.Warn("PNG image '%s' has %s [libpng v.'%s']", file_.name, what, PNG_LIBPNG_VER_STRING);
    }

    bool ReadHeader() {
        // Zero on the direct call; an error in any library call below resumes here with a nonzero
        // value.
        if (setjmp(png_jmpbuf(png_)))
            return false;
        png_set_read_fn(png_, &input_, png_read_data);
        // The library allocates whatever length such a chunk claims before it reads a byte of it.
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
        // An entry takes five bytes, four letters and the zero. The literal's own terminator makes
        // the array 66 bytes long, and 66 / 5 still gives 13 names.
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, UNUSED_CHUNKS, std::size(UNUSED_CHUNKS) / 5);
        png_read_info(png_, info_);
        // The conversions depend on the colour type, known only after png_read_info, and must be
        // requested before png_read_update_info puts them into effect.
        AskForRgba();
        png_read_update_info(png_, info_);
        return true;
    }

    // Each request removes one difference from 8-bit RGBA. An 8-bit grey file without transparency
    // takes two of them: a grey of 90 becomes 90, 90, 90, followed by the file's alpha byte.
    void AskForRgba() {
        int colorType = png_get_color_type(png_, info_);
        png_set_strip_16(png_);
        if (colorType & PNG_COLOR_MASK_PALETTE)
            png_set_expand(png_);
        if (!(colorType & PNG_COLOR_MASK_COLOR))
            png_set_gray_to_rgb(png_);
        if (png_get_valid(png_, info_, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png_);
        if (!(colorType & PNG_COLOR_MASK_ALPHA))
            png_set_filler(png_, file_.alphaByte, PNG_FILLER_AFTER);
        if (png_get_bit_depth(png_, info_) < 8)
            png_set_packing(png_);
        png_set_interlace_handling(png_);
    }

    bool ReadRows(png_bytepp rows) {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        png_read_image(png_, rows);
        // Reads on to the end of the file, so damage after the last row also gives false, although
        // all rows are in place.
        png_read_end(png_, info_);
        return true;
    }

    const ImageFile& file_;
    ImageReport& report_;
    ByteReader input_;
    // Members rather than locals, so that they keep their values across a long jump and the
    // destructor can free them.
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

/// Written bytes go straight into the growing output, so there is nothing to flush.
void png_flush_data(png_structp) {}

void png_write_data(png_structp png, png_bytep data, size_t count) {
    static_cast<ByteWriter*>(png_get_io_ptr(png))->WriteArray(std::span(data, count));
}

// The output belongs to the caller, so a jump back to this setjmp passes over no destructor.
bool WriteRows(png_structp png, png_infop info, const FramePixels& frame, ByteWriter& output) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &output, png_write_data, png_flush_data);
    png_set_IHDR(png, info, static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; y++)
        png_write_row(png, reinterpret_cast<png_const_bytep>(frame.RowFromTop(y)));
    png_write_end(png, info);
    return true;
}

} // namespace

std::optional<Image> LoadPNG(const ImageFile& file, ImageReport& report) {
    return PngReader(file, report).Read();
}

Result<Bytes> WritePNG(const FramePixels& frame) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ByteWriter output;
    // If the first structure could not be created, the second is null as well, so this one test
    // covers both. On failure the partial output is dropped.
    bool written = info && WriteRows(png, info, frame, output);
    png_destroy_write_struct(&png, &info);
    if (!written)
        return Failure("libpng could not encode a picture of %d×%d", frame.width, frame.height);
    return output.Finish();
}
