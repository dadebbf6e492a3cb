// BMP files: uncompressed 1, 4, 8, 16, 24 and 32 bits per pixel, colour
// masks for 16 and 32 bits, rows stored bottom-up or top-down. Run-length
// and embedded JPEG or PNG data are refused. Every byte read is inside the
// file: the header, masks, palette and all rows are checked before decoding.
#include <algorithm>
#include <bit>
#include <vector>

#include "core/ByteOrder.h"
#include "gfx/ImageDecoders.h"

namespace tovan {

namespace {

constexpr size_t file_header_size = 14;
constexpr size_t core_header_size = 12; // the oldest header: 16-bit sizes, 3-byte palette
constexpr uint32_t bi_rgb = 0;
constexpr uint32_t bi_bitfields = 3;
constexpr uint32_t bi_alphabitfields = 6;

// One colour channel of a 16- or 32-bit pixel.
struct Channel {
    uint32_t mask;
    int shift;
    int bits;
};

Channel channel_of(uint32_t mask) {
    if (mask == 0) return {0, 0, 0};
    int shift = std::countr_zero(mask);
    return {mask, shift, static_cast<int>(std::bit_width(mask >> shift))};
}

// The channel's value as a byte: wider channels keep their high bits,
// narrower ones repeat their bits (five bits 10110 become 10110101).
uint8_t channel_value(uint32_t pixel, const Channel& c) {
    if (c.bits == 0) return 0;
    uint32_t v = (pixel & c.mask) >> c.shift;
    if (c.bits >= 8) return static_cast<uint8_t>(v >> (c.bits - 8));
    uint32_t out = 0;
    int filled = 0;
    for (; filled < 8; filled += c.bits)
        out = (out << c.bits) | v;
    return static_cast<uint8_t>(out >> (filled - 8));
}

struct BmpLayout {
    int64_t width = 0;
    int64_t height = 0;
    bool top_down = false;
    int bits = 0;
    Channel red{}, green{}, blue{}, alpha{};
    size_t palette_start = 0;
    size_t palette_entry = 4; // bytes per palette entry
    size_t palette_count = 0;
    size_t data_start = 0;
};

bool header_size_known(size_t size) {
    return size == core_header_size || size == 40 || size == 52 || size == 56 || size == 108 ||
           size == 124;
}

// Reads the headers and checks that everything they point at lies inside
// the file; false for anything this decoder does not read.
bool read_layout(const uint8_t* b, size_t n, BmpLayout* out) {
    if (n < file_header_size + 4 || b[0] != 'B' || b[1] != 'M') return false;
    size_t data_offset = le32(b + 10);
    size_t header_size = le32(b + 14);
    if (!header_size_known(header_size) || n < file_header_size + header_size) return false;
    uint32_t compression = bi_rgb, colours_used = 0;
    int planes = 0;
    if (header_size == core_header_size) {
        out->width = le16(b + 18);
        out->height = le16(b + 20);
        planes = static_cast<int>(le16(b + 22));
        out->bits = static_cast<int>(le16(b + 24));
        out->palette_entry = 3;
    } else {
        out->width = static_cast<int32_t>(le32(b + 18));
        out->height = static_cast<int32_t>(le32(b + 22));
        planes = static_cast<int>(le16(b + 26));
        out->bits = static_cast<int>(le16(b + 28));
        compression = le32(b + 30);
        colours_used = le32(b + 46);
    }
    if (planes != 1) return false;
    if (out->height < 0) {
        out->top_down = true;
        out->height = -out->height;
    }
    if (out->width < 1 || out->height < 1) return false;
    const int bits = out->bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    bool masked = compression == bi_bitfields || compression == bi_alphabitfields;
    if (compression != bi_rgb && !(masked && (bits == 16 || bits == 32))) return false;

    // Masks sit inside the newer headers, or follow the 40-byte one.
    size_t masks_end = file_header_size + header_size;
    if (masked && header_size == 40) masks_end += compression == bi_alphabitfields ? 16 : 12;
    if (masks_end > n) return false;
    if (masked) {
        out->red = channel_of(le32(b + 54));
        out->green = channel_of(le32(b + 58));
        out->blue = channel_of(le32(b + 62));
        if (header_size >= 56 || compression == bi_alphabitfields) {
            out->alpha = channel_of(le32(b + 66));
        }
    } else if (bits == 16) {
        out->red = channel_of(0x7C00);
        out->green = channel_of(0x03E0);
        out->blue = channel_of(0x001F);
    } else if (bits == 32) {
        out->red = channel_of(0x00FF0000);
        out->green = channel_of(0x0000FF00);
        out->blue = channel_of(0x000000FF);
        out->alpha = channel_of(0xFF000000);
    }

    // The palette follows the masks and ends where the pixels start; an
    // offset of 0 means the pixels follow the palette, one pointing into the
    // headers is damage. Indices beyond the palette give black.
    out->palette_start = masks_end;
    if (data_offset != 0 && data_offset < masks_end) return false;
    size_t palette_room = (data_offset == 0 ? n : std::min(data_offset, n)) - masks_end;
    if (bits <= 8) {
        size_t most = size_t(1) << bits;
        size_t stated = colours_used == 0 ? most : std::min<size_t>(colours_used, most);
        out->palette_count = std::min(stated, palette_room / out->palette_entry);
    }
    out->data_start =
        data_offset == 0 ? masks_end + out->palette_count * out->palette_entry : data_offset;
    if (out->data_start > n) return false;
    return true;
}

// Bytes per stored row (padded to four) and bytes the last row needs.
uint64_t row_stride(const BmpLayout& l) { return ((uint64_t(l.width) * l.bits + 31) / 32) * 4; }
uint64_t row_used(const BmpLayout& l) { return (uint64_t(l.width) * l.bits + 7) / 8; }

// One stored row into RGBA; returns whether any alpha byte was non-zero.
bool decode_row(const BmpLayout& l, const uint8_t* in, const uint8_t (*palette)[3], uint8_t* out) {
    bool any_alpha = false;
    for (int64_t x = 0; x < l.width; x++, out += 4) {
        uint8_t a = 255;
        switch (l.bits) {
        case 1:
        case 4:
        case 8: {
            uint64_t bit = uint64_t(x) * l.bits;
            unsigned index = (in[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
            if (index < l.palette_count) {
                out[0] = palette[index][0];
                out[1] = palette[index][1];
                out[2] = palette[index][2];
            }
            break;
        }
        case 24: {
            const uint8_t* p = in + x * 3;
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            break;
        }
        default: { // 16 and 32 bits through the channel masks
            uint32_t v = l.bits == 16 ? le16(in + x * 2) : le32(in + x * 4);
            out[0] = channel_value(v, l.red);
            out[1] = channel_value(v, l.green);
            out[2] = channel_value(v, l.blue);
            if (l.alpha.bits) {
                a = channel_value(v, l.alpha);
                any_alpha = any_alpha || a != 0;
            }
            break;
        }
        }
        out[3] = a;
    }
    return any_alpha;
}

} // namespace

ImageRec* decode_bmp(const uint8_t* bytes, size_t length, int64_t max_pixels) {
    BmpLayout l;
    if (!read_layout(bytes, length, &l)) return nullptr;
    // Sizes first, so the row arithmetic below cannot overflow.
    if (l.width * l.height > std::min(max_pixels, max_image_pixels)) return nullptr;
    // The last stored row may lack its padding; every other row is whole.
    uint64_t stride = row_stride(l);
    if (uint64_t(l.height - 1) * stride + row_used(l) > length - l.data_start) return nullptr;
    ImageRec* image = decoded_image_new(l.width, l.height, max_pixels);
    if (!image) return nullptr;
    uint8_t palette[256][3] = {};
    for (size_t i = 0; i < l.palette_count; i++) {
        const uint8_t* p = bytes + l.palette_start + i * l.palette_entry;
        palette[i][0] = p[2];
        palette[i][1] = p[1];
        palette[i][2] = p[0];
    }
    bool any_alpha = false;
    for (int64_t row = 0; row < l.height; row++) {
        int64_t y = l.top_down ? row : l.height - 1 - row;
        const uint8_t* in = bytes + l.data_start + uint64_t(row) * stride;
        uint8_t* out = image->pixels + uint64_t(y) * l.width * 4;
        any_alpha = decode_row(l, in, palette, out) || any_alpha;
    }
    // Writers that do not use the alpha byte leave it zero: such a file is
    // opaque, not invisible.
    if (l.alpha.bits && !any_alpha) {
        uint8_t* end = image->pixels + uint64_t(l.width) * l.height * 4;
        for (uint8_t* p = image->pixels + 3; p < end; p += 4)
            *p = 255;
    }
    return image;
}

} // namespace tovan
