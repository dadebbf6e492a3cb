// PNG files through libpng: every colour type and bit depth comes out as
// 8-bit red, green, blue and alpha (palettes and grey expanded, tRNS made
// alpha, 16-bit samples cut to their high byte, interlacing undone).
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "gfx/ImageDecoders.h"

namespace tovan {

namespace {

struct MemoryReader {
    const uint8_t* bytes;
    size_t length;
    size_t position;
};

// Reading past the end is a libpng error, not a short read.
void read_from_memory(png_structp png, png_bytep out, size_t count) {
    auto* in = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (count > in->length - in->position) png_error(png, "truncated");
    std::memcpy(out, in->bytes + in->position, count);
    in->position += count;
}

// Errors jump back to the step that is running; nothing is printed.
[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

// The two steps below are the only frames a libpng error jumps to. They hold
// nothing with a destructor, so the jump skips only C frames.

// Reads the header and asks for 8-bit RGBA rows; false on any error.
bool read_header_step(png_structp png, png_infop info, MemoryReader* reader, uint32_t max_side,
                      png_uint_32* width, png_uint_32* height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, read_from_memory);
    // Checksums are not what makes a file safe to read; a wrong one does
    // not lose the picture.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_user_limits(png, max_side, max_side);
    png_read_info(png, info);
    int depth = png_get_bit_depth(png, info);
    int colour = png_get_color_type(png, info);
    bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (has_trns) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    return png_get_rowbytes(png, info) == size_t(*width) * 4;
}

// Decodes every row into the rows given; false on any error.
bool read_rows_step(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

// Frees libpng's state on every exit.
struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

} // namespace

ImageRec* decode_png(const uint8_t* bytes, size_t length, int64_t max_pixels) {
    if (length < 8 || png_sig_cmp(bytes, 0, 8) != 0) return nullptr;
    PngReadState state;
    state.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    if (!state.png) return nullptr;
    state.info = png_create_info_struct(state.png);
    if (!state.info) return nullptr;
    MemoryReader reader{bytes, length, 0};
    uint32_t max_side = static_cast<uint32_t>(std::min<int64_t>(max_pixels, max_image_pixels));
    png_uint_32 width = 0, height = 0;
    if (!read_header_step(state.png, state.info, &reader, max_side, &width, &height))
        return nullptr;
    ImageRec* image = decoded_image_new(width, height, max_pixels);
    if (!image) return nullptr;
    std::vector<png_bytep> rows(height);
    for (size_t y = 0; y < height; y++)
        rows[y] = image->pixels + y * size_t(width) * 4;
    if (!read_rows_step(state.png, rows.data())) return nullptr;
    return image;
}

} // namespace tovan
