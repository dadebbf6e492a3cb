// The image decoders, file by file: a table of small PNG, GIF, BMP and JPEG
// files with the pixels they must give, and a table of damaged or foreign
// files with the fallback they must give (a blank image of the stated size,
// or none).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "ImageFixtures.h"
#include "gfx/Image.h"

namespace tovan {
namespace {

using namespace fixtures;

Bytes pixels_of(const ImageRec* image) {
    return Bytes(image->pixels, image->pixels + int64_t(image->width) * image->height * 4);
}

// `count` copies of one pixel.
Bytes repeat(std::initializer_list<uint8_t> pixel, int count) {
    Bytes out;
    for (int i = 0; i < count; i++)
        out.insert(out.end(), pixel);
    return out;
}

const uint8_t jpeg_red[3] = {200, 40, 30};
const uint8_t jpeg_blue[3] = {40, 120, 220};
const uint8_t jpeg_grey[3] = {90, 90, 90};

struct PixelCase {
    const char* name;
    std::function<Bytes()> file;
    int width;
    int height;
    Bytes pixels;      // red, green, blue, transparency
    int tolerance = 0; // per byte, for lossy files
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class DecodedPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(DecodedPixels, Match) {
    const PixelCase& c = GetParam();
    Bytes file = c.file();
    ImageRec* image = decode_image(file.data(), file.size());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, c.width);
    ASSERT_EQ(image->height, c.height);
    Bytes got = pixels_of(image);
    ASSERT_EQ(got.size(), c.pixels.size());
    if (c.tolerance == 0) {
        EXPECT_EQ(got, c.pixels);
        return;
    }
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_NEAR(got[i], c.pixels[i], c.tolerance) << "byte " << i;
    }
}

// clang-format off
const PixelCase pixel_cases[] = {
    // alpha 0 clears the colour; alpha 191 is transparency 64
    {"png_rgba", [] { return png_file({2, 1, 8, 6, 0, {0, 255, 0, 0, 0, 0, 255, 0, 191}}); },
     2, 1, {0, 0, 0, 255, 0, 255, 0, 64}},
    {"png_palette_with_trns",
     [] { return png_file({3, 1, 8, 3, 0, {0, 0, 1, 2}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {0, 128}}); },
     3, 1, {0, 0, 0, 255, 0, 255, 0, 127, 0, 0, 255, 0}},
    // 16-bit samples keep their high byte
    {"png_grey_16_bit", [] { return png_file({2, 1, 16, 0, 0, {0, 0x12, 0x34, 0xFF, 0xFF}}); },
     2, 1, {0x12, 0x12, 0x12, 0, 255, 255, 255, 0}},
    {"png_grey_alpha", [] { return png_file({1, 1, 8, 4, 0, {0, 100, 50}}); },
     1, 1, {100, 100, 100, 205}},
    {"png_grey_2_bit", [] { return png_file({3, 1, 2, 0, 0, {0, 0b00'01'11'00}}); },
     3, 1, {0, 0, 0, 0, 85, 85, 85, 0, 255, 255, 255, 0}},
    // interlaced 2x2: pass 1 holds (0,0), pass 6 (1,0), pass 7 the second row
    {"png_interlaced",
     [] { return png_file({2, 2, 8, 2, 1, {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12}}); },
     2, 2, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}},
    // palette entry 1 is transparent; 0 is black and opaque
    {"gif_transparent_entry",
     [] { return gif_file({2, 2, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}}, 1,
                           0, 0, 2, 2, false, {{1, 2}, {3, 0}}}); },
     2, 2, {0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0}},
    // a 2x1 frame at 1x1 on a 3x2 screen; the rest of the canvas is transparent
    {"gif_frame_inside_screen",
     [] { return gif_file({3, 2, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}}, -1,
                           1, 1, 2, 1, false, {{2, 3}}}); },
     3, 2, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
            0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 0, 0}},
    // interlaced rows are stored as 0, 2, 1, 3
    {"gif_interlaced",
     [] { return gif_file({1, 4, {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}}, -1,
                           0, 0, 1, 4, true, {{0}, {2}, {1}, {3}}}); },
     1, 4, {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0}},
    // bottom row first: blue, white; then red, green
    {"bmp_24_bottom_up",
     [] { return bmp_file({2, 2, 24, {{255, 0, 0, 255, 255, 255}, {0, 0, 255, 0, 255, 0}}}); },
     2, 2, {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0}},
    {"bmp_24_top_down", [] { return bmp_file({1, -2, 24, {{1, 2, 3}, {4, 5, 6}}}); },
     1, 2, {3, 2, 1, 0, 6, 5, 4, 0}},
    {"bmp_core_header", [] { return bmp_file({1, 1, 24, {{1, 2, 3}}, 12}); },
     1, 1, {3, 2, 1, 0}},
    // 32 bits with alpha, as save writes them: alpha 0 clears the colour
    {"bmp_32_alpha",
     [] { return bmp_file({3, 1, 32, {{30, 20, 10, 255, 3, 2, 1, 191, 9, 9, 9, 0}}}); },
     3, 1, {10, 20, 30, 0, 1, 2, 3, 64, 0, 0, 0, 255}},
    // alpha bytes all zero: a writer that ignores alpha, so opaque
    {"bmp_32_zero_alpha", [] { return bmp_file({2, 1, 32, {{30, 20, 10, 0, 3, 2, 1, 0}}}); },
     2, 1, {10, 20, 30, 0, 1, 2, 3, 0}},
    // three palette entries (red, green, blue); index 7 lies beyond them
    {"bmp_8_palette_top_down",
     [] { return bmp_file({2, -2, 8, {{0, 1}, {2, 7}}, 40, 0, {},
                           {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}}); },
     2, 2, {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0}},
    // nine pixels cross a byte; bits are read from the high end
    {"bmp_1_bit",
     [] { return bmp_file({9, 1, 1, {{0b10100000, 0b10000000}}, 40, 0, {},
                           {0, 0, 0, 0, 255, 255, 255, 0}}); },
     9, 1, {255, 255, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0}},
    {"bmp_4_bit",
     [] { return bmp_file({3, 1, 4, {{0x10, 0x20}}, 40, 0, {},
                           {0, 0, 0, 0, 0, 0, 9, 0, 0, 8, 0, 0}}); },
     3, 1, {9, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}},
    // 5-5-5 without masks: five bits widen by repeating (10000 -> 10000100)
    {"bmp_16_default", [] { return bmp_file({2, 1, 16, {{0x00, 0x7C, 0x10, 0x42}}}); },
     2, 1, {255, 0, 0, 0, 132, 132, 132, 0}},
    {"bmp_16_bitfields_565",
     [] { return bmp_file({2, 1, 16, {{0xE0, 0xFF, 0x1F, 0x00}}, 40, 3, {0xF800, 0x07E0, 0x001F}}); },
     2, 1, {255, 255, 0, 0, 0, 0, 255, 0}},
    // a version-5 header whose masks take red, green, blue, alpha from the top byte down
    {"bmp_v5_rgba_masks",
     [] { return bmp_file({2, 1, 32, {{64, 30, 20, 10, 0, 3, 2, 1}}, 124, 3,
                           {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}}); },
     2, 1, {10, 20, 30, 191, 0, 0, 0, 255}},
    {"jpeg_baseline", [] { return jpeg_file(16, 16, 3, jpeg_red, false); },
     16, 16, repeat({200, 40, 30, 0}, 256), 8},
    {"jpeg_progressive", [] { return jpeg_file(24, 8, 3, jpeg_blue, true); },
     24, 8, repeat({40, 120, 220, 0}, 192), 8},
    {"jpeg_grey", [] { return jpeg_file(8, 8, 1, jpeg_grey, false); },
     8, 8, repeat({90, 90, 90, 0}, 64), 3},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Files, DecodedPixels, ::testing::ValuesIn(pixel_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

Bytes cut(Bytes b, size_t keep) {
    b.resize(std::min(keep, b.size()));
    return b;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct FallbackCase {
    const char* name;
    std::function<Bytes()> file;
    int width; // 0: no image
    int height;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class DamagedFiles : public ::testing::TestWithParam<FallbackCase> {};

// A damaged file of a decoded format gives a blank image of the size its
// header states; other formats give no image at all.
TEST_P(DamagedFiles, GiveTheFallback) {
    const FallbackCase& c = GetParam();
    Bytes file = c.file();
    ImageRec* image = decode_image(file.data(), file.size());
    if (c.width == 0) {
        EXPECT_EQ(image, nullptr);
        return;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(pixels_of(image), Bytes(size_t(c.width) * c.height * 4, 0));
}

Bytes big_png() {
    Bytes rows;
    for (int y = 0; y < 40; y++) {
        rows.push_back(0);
        for (int x = 0; x < 30 * 3; x++)
            rows.push_back(static_cast<uint8_t>(x * 7 + y * 13));
    }
    return png_file({30, 40, 8, 2, 0, rows});
}

Bytes big_gif() {
    std::vector<Bytes> rows;
    for (int y = 0; y < 20; y++) {
        Bytes row;
        for (int x = 0; x < 30; x++)
            row.push_back(static_cast<uint8_t>((x * 3 + y * 5) % 4));
        rows.push_back(row);
    }
    return gif_file(
        {30, 20, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, -1, 0, 0, 30, 20, false, rows});
}

Bytes sixteen_bit_pnm() {
    Bytes b = text("P6 256 256 65535\n");
    for (int i = 0; i < 256 * 256 * 6; i++)
        b.push_back(static_cast<uint8_t>(i * 31));
    return b;
}

// clang-format off
const FallbackCase fallback_cases[] = {
    {"png_cut_in_data", [] { Bytes b = big_png(); return cut(b, b.size() - 40); }, 30, 40},
    {"png_without_data", [] { return cut(big_png(), 33); }, 30, 40},
    {"jpeg_cut_in_scan",
     [] { Bytes b = jpeg_file(48, 32, 3, jpeg_red, false); return cut(b, b.size() - 10); }, 48, 32},
    {"jpeg_progressive_cut",
     [] { Bytes b = jpeg_file(48, 32, 3, jpeg_blue, true); return cut(b, b.size() * 2 / 3); }, 48, 32},
    {"gif_cut_in_data", [] { Bytes b = big_gif(); return cut(b, b.size() - 30); }, 30, 20},
    // the global palette flag cleared: the palette bytes now read as records
    {"gif_without_palette",
     [] {
         Bytes b = gif_file({2, 1, {{0, 0, 0}, {9, 9, 9}}, -1, 0, 0, 2, 1, false, {{0, 1}}});
         b[10] &= 0x7F;
         return b;
     },
     2, 1},
    {"bmp_cut_in_rows",
     [] { return cut(bmp_file({4, 4, 24, std::vector<Bytes>(4, Bytes(12, 7))}), 54 + 40); }, 4, 4},
    {"bmp_run_length", [] { return bmp_file({2, 1, 8, {{0, 0}}, 40, 1, {}, {0, 0, 0, 0}}); }, 2, 1},
    {"bmp_unknown_header_size",
     [] {
         Bytes b = bmp_file({3, 2, 24, std::vector<Bytes>(2, Bytes(9, 0))});
         b[14] = 44;
         return b;
     },
     3, 2},
    // formats that are not decoded at all
    {"pnm_16_bit", sixteen_bit_pnm, 0, 0},
    {"pnm_8_bit", [] { return text("P6 2 1 255\n\x01\x02\x03\x04\x05\x06"); }, 0, 0},
    {"photoshop", [] { Bytes b = text("8BPS"); b.resize(64, 0); return b; }, 0, 0},
    {"radiance",
     [] { return text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n\x01\x01\x01\x80"); },
     0, 0},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Fallback, DamagedFiles, ::testing::ValuesIn(fallback_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The pixel limit holds for every decoder and for the fallback: an image of
// exactly the limit decodes, one pixel more gives none.
TEST(ImageLimit, EachFormatStopsAtThePixelLimit) {
    const Bytes files[] = {big_png(), jpeg_file(30, 40, 3, jpeg_red, false),
                           bmp_file({30, 40, 24, std::vector<Bytes>(40, Bytes(90, 1))}),
                           gif_file({30, 40, {{0, 0, 0}, {5, 5, 5}}, -1, 0, 0, 30, 40, false,
                                     std::vector<Bytes>(40, Bytes(30, 1))})};
    for (const Bytes& file : files) {
        ImageRec* image = decode_image(file.data(), file.size(), 30 * 40);
        ASSERT_NE(image, nullptr);
        EXPECT_NE(image->pixels[0] | image->pixels[1] | image->pixels[2], 0) << "not blank";
        EXPECT_EQ(decode_image(file.data(), file.size(), 30 * 40 - 1), nullptr);
    }
}

} // namespace
} // namespace tovan
