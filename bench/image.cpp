// The readers against the least that their libraries must do to give the same pixels.

#include <cmath>
#include <cstdio>
#include <random>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "engine/renderer/formats/image_reader.h"
#include "engine/renderer/formats/image_writer.h"
#include "harness/bench.h"

namespace {

constexpr int SIDE = 2048;
// With four bytes a pixel, a row is 8192 bytes and the picture 16 MiB.
constexpr int STRIDE = SIDE * RGBA_BYTES;
constexpr size_t PICTURE_BYTES = size_t{SIDE} * STRIDE;
constexpr int QUALITY = 90;

using Pixels = std::unique_ptr<uint8_t[]>;

const uint8_t* Raw(ByteSpan bytes) {
    return reinterpret_cast<const uint8_t*>(bytes.data());
}

/// Smooth shapes with some grain, like a texture.
Bytes PaintRgb() {
    // The default seed gives the same picture on every run.
    std::minstd_rand random;
    Bytes rgb;
    for (int i = 0; i < SIDE * SIDE; i++) {
        double shape = std::sin(i % SIDE * 0.02) * std::cos(i / SIDE * 0.03);
        // The amplitudes are red, green and blue. The widest, 100, keeps values between 120 - 100
        // = 20 and 120 + 100 + 7 = 227, so none wraps around in its byte.
        for (int amplitude : {100, -60, 30})
            rgb.push_back(static_cast<std::byte>(120 + static_cast<int>(amplitude * shape) + random() % 8));
    }
    return rgb;
}

void BarePng(ByteSpan file, uint8_t* pixels) {
    png_image image = {.version = PNG_IMAGE_VERSION};
    png_image_begin_read_from_memory(&image, file.data(), file.size());
    // Set after the header is read, because that step fills in the file's own format. The final
    // read then converts to RGBA, and its row stride of 0 means rows without gaps.
    image.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&image, nullptr, pixels, 0, nullptr);
}

void BareJpeg(ByteSpan file, uint8_t* pixels) {
    jpeg_error_mgr errors;
    // The error manager has to be in place before the codec is created, since creation itself
    // reports errors through it.
    jpeg_decompress_struct codec = {.err = jpeg_std_error(&errors)};
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, Raw(file), file.size());
    jpeg_read_header(&codec, TRUE);
    // Reading the header picks a default colour space, so this override must come between it and
    // the start of decompression.
    codec.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&codec);
    for (JSAMPROW row = pixels; codec.output_scanline < SIDE; row += STRIDE)
        jpeg_read_scanlines(&codec, &row, 1);
    jpeg_destroy_decompress(&codec);
}

void BareWebp(ByteSpan file, uint8_t* pixels) {
    WebPDecodeRGBAInto(Raw(file), file.size(), pixels, PICTURE_BYTES, STRIDE);
}

Bench::Figures Measure(ByteSpan file, ImageReader read, void (*bare)(ByteSpan, uint8_t*)) {
    ImageReport report;
    auto ours = [&] { return read({"bench", file}, report).value(); };
    auto theirs = [&] {
        // A plain new leaves the bytes unset, so the yardstick does not pay for clearing 16 MiB
        // that it then overwrites.
        Pixels pixels(new uint8_t[PICTURE_BYTES]);
        bare(file, pixels.get());
        return pixels;
    };
    // Compared once before the timing, so that the rounds contain decoding and allocation but no
    // comparison.
    Bench::Check(std::memcmp(ours().Data().data(), theirs().get(), PICTURE_BYTES) == 0, "the pixels differ");
    return Bench::Compare(ours, theirs);
}

const Bench::Case imageDecode("image-decode", 1.2, [] {
    Bytes rgb = PaintRgb();
    FramePixels frame = {rgb, SIDE, SIDE};
    // Room for the uncompressed size, three bytes a pixel, then cut down to the length that the
    // writer returns.
    Bytes jpeg(rgb.size());
    jpeg.resize(*SaveJPGToBuffer(frame, QUALITY, jpeg));
    uint8_t* webp = nullptr;
    size_t webpSize = WebPEncodeRGB(Raw(rgb), SIDE, SIDE, SIDE * 3, QUALITY, &webp);

    // Picks the format with the worst ratio rather than the longest time, so a slow format cannot
    // hide a poor ratio in a quick one.
    Bench::Figures worst = std::max({Measure(*WritePNG(frame), LoadPNG, BarePng), Measure(jpeg, LoadJPG, BareJpeg),
                                     Measure(std::as_bytes(std::span(webp, webpSize)), LoadWEBP, BareWebp)},
                                    [](auto a, auto b) { return a.ours / a.yardstick < b.ours / b.yardstick; });
    // The encoder allocated this buffer, and the WebP measurement reads it through a span, so it
    // is freed only after that.
    WebPFree(webp);
    return worst;
});

} // namespace
