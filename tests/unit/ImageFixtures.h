// Small image files made in the tests: PNG and BMP built byte by byte (PNG
// data through zlib), GIF and JPEG encoded with giflib and libjpeg. Pixels
// are given as the decoder should return them, so each test states its
// expectation beside the file it builds.
#pragma once

#include <zlib.h>

#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>

namespace tovan::fixtures {

using Bytes = std::vector<uint8_t>;

inline void put_be32(Bytes& out, uint32_t v) {
    for (int shift : {24, 16, 8, 0})
        out.push_back(static_cast<uint8_t>(v >> shift));
}

inline void put_le(Bytes& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void put_png_chunk(Bytes& out, const char* type, const Bytes& data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(data.size() + 4));
    put_be32(out, static_cast<uint32_t>(crc));
}

struct PngSpec {
    uint32_t width;
    uint32_t height;
    uint8_t depth;
    uint8_t colour; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    uint8_t interlace;
    Bytes scanlines; // filter byte and samples per row, passes in order when interlaced
    Bytes palette = {};
    Bytes trns = {};
};

inline Bytes png_file(const PngSpec& s) {
    Bytes out = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes header;
    put_be32(header, s.width);
    put_be32(header, s.height);
    for (uint8_t b : {s.depth, s.colour, uint8_t(0), uint8_t(0), s.interlace})
        header.push_back(b);
    put_png_chunk(out, "IHDR", header);
    if (!s.palette.empty()) put_png_chunk(out, "PLTE", s.palette);
    if (!s.trns.empty()) put_png_chunk(out, "tRNS", s.trns);
    uLongf packed_length = compressBound(static_cast<uLong>(s.scanlines.size()));
    Bytes packed(packed_length);
    compress2(packed.data(), &packed_length, s.scanlines.data(),
              static_cast<uLong>(s.scanlines.size()), 6);
    packed.resize(packed_length);
    put_png_chunk(out, "IDAT", packed);
    put_png_chunk(out, "IEND", {});
    return out;
}

struct BmpSpec {
    int32_t width;
    int32_t height; // negative: rows stored top-down
    uint16_t bits;
    std::vector<Bytes> rows; // as stored, without padding
    uint32_t header_size = 40;
    uint32_t compression = 0;
    std::vector<uint32_t> masks = {}; // after a 40-byte header, or inside a bigger one
    Bytes palette = {}; // blue, green, red, reserved per entry (3 bytes for header 12)
};

inline Bytes bmp_file(const BmpSpec& s) {
    Bytes info;
    if (s.header_size == 12) {
        put_le(info, 12, 4);
        put_le(info, static_cast<uint16_t>(s.width), 2);
        put_le(info, static_cast<uint16_t>(s.height), 2);
        put_le(info, 1, 2);
        put_le(info, s.bits, 2);
    } else {
        put_le(info, s.header_size, 4);
        put_le(info, static_cast<uint32_t>(s.width), 4);
        put_le(info, static_cast<uint32_t>(s.height), 4);
        put_le(info, 1, 2);
        put_le(info, s.bits, 2);
        put_le(info, s.compression, 4);
        for (int i = 0; i < 5; i++) // image size, resolution, colours used and important
            put_le(info, 0, 4);
        for (uint32_t m : s.masks)
            put_le(info, m, 4);
        while (info.size() < s.header_size)
            info.push_back(0);
    }
    Bytes pixels;
    for (const Bytes& row : s.rows) {
        pixels.insert(pixels.end(), row.begin(), row.end());
        while (pixels.size() % 4)
            pixels.push_back(0);
    }
    size_t offset = 14 + info.size() + s.palette.size();
    Bytes out = {'B', 'M'};
    put_le(out, offset + pixels.size(), 4);
    put_le(out, 0, 4);
    put_le(out, offset, 4);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), s.palette.begin(), s.palette.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

struct GifSpec {
    int screen_width;
    int screen_height;
    std::vector<GifColorType> palette; // a power of two entries
    int transparent;                   // -1: no graphics control extension
    int left, top, width, height;      // the frame
    bool interlaced;
    std::vector<Bytes> rows; // palette indices, in stored order
};

inline int write_to_bytes(GifFileType* gif, const GifByteType* data, int count) {
    static_cast<Bytes*>(gif->UserData)
        ->insert(static_cast<Bytes*>(gif->UserData)->end(), data, data + count);
    return count;
}

inline Bytes gif_file(const GifSpec& s) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write_to_bytes, &error);
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(s.palette.size()), s.palette.data());
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, s.screen_width, s.screen_height, 8, 0, map);
    if (s.transparent >= 0) {
        GraphicsControlBlock control{};
        control.TransparentColor = s.transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    }
    EGifPutImageDesc(gif, s.left, s.top, s.width, s.height, s.interlaced, nullptr);
    for (Bytes row : s.rows)
        EGifPutLine(gif, row.data(), static_cast<int>(row.size()));
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// A width x height JPEG of one colour (grey when `components` is 1).
inline Bytes jpeg_file(int width, int height, int components, const uint8_t rgb[3],
                       bool progressive) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row;
    for (int x = 0; x < width; x++)
        row.insert(row.end(), rgb, rgb + components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

} // namespace tovan::fixtures
