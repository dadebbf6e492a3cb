// Image files: decoding PNG, JPEG, GIF and BMP (through the decoders of
// ImageDecoders.h) with a header-only fallback for damaged files, and
// writing PNG and BMP files.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ByteOrder.h"
#include "gfx/Image.h"
#include "gfx/ImageDecoders.h"
#include "platform/FileSystem.h"

namespace tovan {

namespace {

// The decoder the file's first bytes name; other formats are not decoded.
ImageRec* decode_by_signature(const uint8_t* b, size_t n, int64_t max_pixels) {
    if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return decode_png(b, n, max_pixels);
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xD8) return decode_jpeg(b, n, max_pixels);
    if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) {
        return decode_gif(b, n, max_pixels);
    }
    if (n >= 2 && b[0] == 'B' && b[1] == 'M') return decode_bmp(b, n, max_pixels);
    return nullptr;
}

// Alpha becomes transparency = 255 - alpha, and a pixel with no alpha at all
// also loses its colour.
void alpha_to_transparency(ImageRec* image) {
    uint8_t* p = image->pixels;
    uint8_t* end = p + int64_t(image->width) * image->height * 4;
    for (; p < end; p += 4) {
        if (p[3] == 0) {
            p[0] = p[1] = p[2] = 0;
            p[3] = 255;
        } else {
            p[3] = static_cast<uint8_t>(255 - p[3]);
        }
    }
}

// The size a damaged file's header states, as a blank image; nullptr when
// no header is recognised or the size is beyond the limit.
ImageRec* blank_from_header(const uint8_t* b, size_t n, int64_t max_pixels) {
    int64_t width = 0, height = 0;
    if (n > 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8') {
        width = le16(b + 6);
        height = le16(b + 8);
    } else if (n >= 25 && b[0] == 137 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
        width = static_cast<int32_t>(be32(b + 16));
        height = static_cast<int32_t>(be32(b + 20));
    } else if (n > 26 && b[0] == 'B' && b[1] == 'M') {
        width = static_cast<int32_t>(le32(b + 18));
        height = static_cast<int32_t>(le32(b + 22));
        if (height < 0) height = -height;
    } else if (n > 4 && b[0] == 255 && b[1] == 216) {
        bool found = false;
        size_t i = 2;
        while (n - i >= 10) {
            if (b[i] != 255) {
                i++;
                continue;
            }
            uint8_t marker = b[i + 1];
            if (marker >= 192 && marker <= 195) {
                height = be16(b + i + 5);
                width = be16(b + i + 7);
                found = true;
                break;
            }
            uint32_t segment = be16(b + i + 2);
            if (segment <= 1) break;
            i += segment + 2;
            if (i > n) break;
        }
        if (!found) return nullptr;
    } else {
        return nullptr;
    }
    // Sizes below 1 become 1, as for any new image.
    return decoded_image_new(std::max<int64_t>(width, 1), std::max<int64_t>(height, 1), max_pixels);
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Length, type, data and the CRC-32 of type and data.
void put_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
    put32(out, static_cast<uint32_t>(length));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + length);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, static_cast<uInt>(length + 4));
    put32(out, static_cast<uint32_t>(crc));
}

} // namespace

ImageRec* decoded_image_new(int64_t width, int64_t height, int64_t max_pixels) {
    int64_t limit = std::min(max_pixels, max_image_pixels);
    if (width < 1 || height < 1 || width > limit || height > limit || width * height > limit) {
        return nullptr;
    }
    return image_new(width, height);
}

ImageRec* decode_image(const uint8_t* bytes, size_t length, int64_t max_pixels) {
    if (ImageRec* image = decode_by_signature(bytes, length, max_pixels)) {
        alpha_to_transparency(image);
        return image;
    }
    return blank_from_header(bytes, length, max_pixels);
}

bool encode_png(const ImageRec* image, std::string* out) {
    if (!image || !image->pixels || image->width < 1 || image->height < 1) return false;
    size_t width = static_cast<size_t>(image->width), height = static_cast<size_t>(image->height);
    size_t row = 1 + width * 4;
    std::vector<uint8_t> raw(row * height);
    for (size_t y = 0; y < height; y++) {
        uint8_t* to = raw.data() + y * row;
        const uint8_t* in = image->pixels + y * width * 4;
        *to++ = 0; // filter: none
        for (size_t x = 0; x < width; x++, in += 4, to += 4) {
            to[0] = in[0];
            to[1] = in[1];
            to[2] = in[2];
            to[3] = static_cast<uint8_t>(255 - in[3]);
        }
    }
    uLongf packed_length = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_length);
    if (compress2(packed.data(), &packed_length, raw.data(), static_cast<uLong>(raw.size()), 6) !=
        Z_OK) {
        return false;
    }
    std::vector<uint8_t> file = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    for (uint8_t b : {8, 6, 0, 0, 0}) header.push_back(b);
    put_chunk(file, "IHDR", header.data(), header.size());
    put_chunk(file, "IDAT", packed.data(), packed_length);
    put_chunk(file, "IEND", nullptr, 0);
    out->assign(file.begin(), file.end());
    return true;
}

// A 32-bit BMP with its rows from the bottom up, blue, green, red and alpha
// per pixel (alpha = 255 - transparency), so loading it back gives the same
// pixels.
bool encode_bmp(const ImageRec* image, std::string* out) {
    if (!image || !image->pixels || image->width < 1 || image->height < 1) return false;
    size_t width = static_cast<size_t>(image->width), height = static_cast<size_t>(image->height);
    size_t data_size = width * height * 4;
    std::vector<uint8_t> file;
    file.reserve(54 + data_size);
    auto le = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; i++) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    file.push_back('B');
    file.push_back('M');
    le(54 + data_size, 4);
    le(0, 4);
    le(54, 4);  // offset of the pixels
    le(40, 4);  // info header size
    le(width, 4);
    le(height, 4);
    le(1, 2);   // planes
    le(32, 2);  // bits per pixel
    le(0, 4);   // no compression
    le(data_size, 4);
    le(2835, 4); // 72 dots per inch
    le(2835, 4);
    le(0, 4);
    le(0, 4);
    for (size_t y = height; y-- > 0;) {
        const uint8_t* in = image->pixels + y * width * 4;
        for (size_t x = 0; x < width; x++, in += 4) {
            file.push_back(in[2]);
            file.push_back(in[1]);
            file.push_back(in[0]);
            file.push_back(static_cast<uint8_t>(255 - in[3]));
        }
    }
    out->assign(file.begin(), file.end());
    return true;
}

// Written through the file writer, so a failure leaves an old file whole.
bool write_png(const std::string& path, const ImageRec* image) {
    std::string bytes;
    if (!encode_png(image, &bytes)) return false;
    FileWriter f;
    if (!f.open(path, WriteMode::Replace)) return false;
    f.write(bytes.data(), bytes.size());
    return f.finish();
}

bool decode_image_hook(const std::string& bytes, Cell* out) {
    ImageRec* image = decode_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!image) return false;
    *out = make_image_cell(image);
    return true;
}

bool encode_png_hook(const Cell& image, std::string* bytes) {
    return image.type == Type::Image && encode_png(image.image, bytes);
}

bool encode_bmp_hook(const Cell& image, std::string* bytes) {
    return image.type == Type::Image && encode_bmp(image.image, bytes);
}

} // namespace tovan
