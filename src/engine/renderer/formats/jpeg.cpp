/*
 * Decodes JPEG files to RGBA images and encodes frames into a buffer of fixed size, both through
 * libjpeg. The two directions share JpegErrors, which collects the library's messages and turns a
 * fatal error into a long jump back to the function that called setjmp. JpegReader reads the
 * header, holds the dimensions against the limits and allocates the image before any row is
 * decoded. The writer feeds rows from the top down and works out the length from the room left in
 * the buffer.
 */
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, whose configuration decides the message codes.
#include <jerror.h>

#include "engine/renderer/formats/image_reader.h"
#include "engine/renderer/formats/image_writer.h"

// An error leaves libjpeg by a long jump, so no function between a setjmp and the library holds an object with a
// destructor.
namespace {

constexpr int RGB_COMPONENTS = 3;

struct JpegErrors : jpeg_error_mgr {
    JpegErrors() {
        // Fills in the standard handlers, so the replacements have to be set after it.
        jpeg_std_error(this);
        error_exit = R_JPGErrorExit;
        output_message = R_JPGOutputMessage;
        emitStandard = std::exchange(emit_message, OnEmit);
    }

    // The cast holds because both codecs here take their err from a JpegErrors.
    static JpegErrors& Of(j_common_ptr codec) { return *static_cast<JpegErrors*>(codec->err); }

    static void R_JPGErrorExit(j_common_ptr codec) {
        // The text goes into the object, which outlives the jump. The function that called setjmp
        // must still be running, so each one that enters the library sets its own recovery point.
        codec->err->format_message(codec, Of(codec).error);
        std::longjmp(Of(codec).recovery, 1);
    }

    static void R_JPGOutputMessage(j_common_ptr codec) {
        char text[JMSG_LENGTH_MAX];
        codec->err->format_message(codec, text);
        Of(codec).notices.emplace_back(text);
    }

    static void OnEmit(j_common_ptr codec, int level) {
        // Noted before the standard handler runs, as that one by default passes on just the first
        // warning of an image.
        Of(codec).truncated |= codec->err->msg_code == JWRN_JPEG_EOF;
        Of(codec).emitStandard(codec, level);
    }

    void (*emitStandard)(j_common_ptr, int);
    std::jmp_buf recovery;
    char error[JMSG_LENGTH_MAX] = "";
    std::vector<std::string> notices;
    /// The library makes up the rest of a file that ends early.
    bool truncated = false;
};

class JpegReader {
public:
    JpegReader(const ImageFile& file, ImageReport& report) : file_(file), report_(report) { codec_.err = &errors_; }
    // codec_ points at errors_ in the same object, so a copy would point into the original.
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
    ~JpegReader() { jpeg_destroy_decompress(&codec_); }

    std::optional<Image> Read() {
        if (!ReadHeader())
            return Refuse();

        uint32_t width = codec_.image_width;
        uint32_t height = codec_.image_height;
        if (uint64_t{width} * height > file_.maxPixels) {
            return report_.Drop("JPG image '%s' has an invalid format: %dx%d*4=%d, components: %d", file_.name, width,
                                height, static_cast<int32_t>(width * height * 4), RGB_COMPONENTS);
        }
        const int columns = static_cast<int>(width), rows = static_cast<int>(height);
        if (!CheckImageBytes(file_, Image::BytesFor(PixelFormat::RGBA8, columns, rows), report_))
            return std::nullopt;

        Image image(PixelFormat::RGBA8, columns, rows);
        if (!ReadRows(reinterpret_cast<JSAMPLE*>(image.Data().data())))
            return Refuse();
        PassOnNotices();
        // A file that ends early still gives an image, with a warning beside it.
        if (errors_.truncated)
            report_.Warn("JPG image '%s' is truncated", file_.name);
        return image;
    }

private:
    bool ReadHeader() {
        if (setjmp(errors_.recovery))
            return false;
        jpeg_create_decompress(&codec_);
        jpeg_mem_src(&codec_, reinterpret_cast<const unsigned char*>(file_.bytes.data()), file_.bytes.size());
        jpeg_read_header(&codec_, TRUE);
        return true;
    }

    bool ReadRows(JSAMPLE* pixels) {
        if (setjmp(errors_.recovery))
            return false;
        // Set after the header is read, because jpeg_read_header puts in a default colour space.
        codec_.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&codec_);
        while (codec_.output_scanline < codec_.output_height) {
            // The library advances output_scanline itself. With 4 bytes a pixel and a width of
            // 100, row 3 starts at byte 1200.
            JSAMPROW row = pixels + RGBA_BYTES * codec_.output_width * codec_.output_scanline;
            jpeg_read_scanlines(&codec_, &row, 1);
        }
        jpeg_finish_decompress(&codec_);
        return true;
    }

    void PassOnNotices() {
        for (std::string& notice : errors_.notices)
            report_.Add(ImageReport::Severity::NOTICE, std::move(notice));
    }

    std::nullopt_t Refuse() {
        PassOnNotices();
        return report_.Warn("JPG image '%s' could not be decoded: %s", file_.name, errors_.error);
    }

    const ImageFile& file_;
    ImageReport& report_;
    JpegErrors errors_;
    // Zeroed, so that the destructor can run even when jpeg_create_decompress fails.
    jpeg_decompress_struct codec_{};
};

/// Hands libjpeg one block, and no more when that is full.
jpeg_destination_mgr FixedDestination(std::span<std::byte> buffer) {
    return {
        .next_output_byte = reinterpret_cast<JOCTET*>(buffer.data()),
        .free_in_buffer = buffer.size(),
        .init_destination = [](j_compress_ptr) {},
        .empty_output_buffer = [](j_compress_ptr codec) -> boolean {
            // Reached when the block is full. ERREXIT jumps out through R_JPGErrorExit, so the
            // return below it does not run.
            ERREXIT(codec, JERR_BUFFER_SIZE);
            return FALSE;
        },
        .term_destination = [](j_compress_ptr) {},
    };
}

bool Compress(jpeg_compress_struct& codec, JpegErrors& errors, jpeg_destination_mgr& destination,
              const FramePixels& frame, int quality) {
    // Set before jpeg_create_compress, which needs it for errors and keeps it while clearing the
    // rest of the struct. That clearing is why dest is set afterwards.
    codec.err = &errors;
    if (setjmp(errors.recovery))
        return false;
    jpeg_create_compress(&codec);
    codec.dest = &destination;
    codec.image_width = static_cast<JDIMENSION>(frame.width);
    codec.image_height = static_cast<JDIMENSION>(frame.height);
    codec.input_components = RGB_COMPONENTS;
    codec.in_color_space = JCS_RGB;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, quality, TRUE);
    // The defaults give the first component factors of 2. Lowering them to 1 matches the other
    // two, so chroma keeps its full resolution.
    codec.comp_info[0].h_samp_factor = 1;
    codec.comp_info[0].v_samp_factor = 1;

    jpeg_start_compress(&codec, TRUE);
    while (codec.next_scanline < codec.image_height) {
        const std::byte* pixels = frame.RowFromTop(static_cast<int>(codec.next_scanline));
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<std::byte*>(pixels));
        jpeg_write_scanlines(&codec, &row, 1);
    }
    jpeg_finish_compress(&codec);
    return true;
}

Failure TooSmall(std::span<std::byte> buffer) {
    return Failure("Output buffer for encoded JPEG image has insufficient size of %d bytes", buffer.size());
}

} // namespace

std::optional<Image> LoadJPG(const ImageFile& file, ImageReport& report) {
    return JpegReader(file, report).Read();
}

Result<size_t> SaveJPGToBuffer(const FramePixels& frame, int quality, std::span<std::byte> buffer) {
    // The library stores a byte before it looks for room.
    if (buffer.empty())
        return TooSmall(buffer);

    JpegErrors errors;
    jpeg_compress_struct codec{};
    jpeg_destination_mgr destination = FixedDestination(buffer);
    bool written = Compress(codec, errors, destination, frame, quality);
    // Runs after success and failure alike, since a long jump out of Compress leaves the codec's
    // memory allocated.
    jpeg_destroy_compress(&codec);
    // msg_code still holds the error behind the jump, which tells a full buffer from other
    // failures.
    if (!written)
        return errors.msg_code == JERR_BUFFER_SIZE ? TooSmall(buffer) : Failure("%s", errors.error);
    // free_in_buffer has counted down: a buffer of 1000 bytes with 400 left gives 600.
    return buffer.size() - destination.free_in_buffer;
}
