// Image decoding and PNG writing: pixels of small decoded files, the
// transparency conversion both ways, the header-only fallback for damaged
// files and a table of bad inputs that must give no image.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/Image.h"

namespace tovan {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes hex(const char* text) {
    Bytes out;
    for (const char* p = text; p[0] && p[1]; p += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    }
    return out;
}

ImageRec* decode(const Bytes& b) { return decode_image(b.data(), b.size()); }

Bytes pixels_of(const ImageRec* image) {
    return Bytes(image->pixels, image->pixels + int64_t(image->width) * image->height * 4);
}

// A 2x1 PNG: a fully transparent red pixel and a green one of alpha 191.
const char* const two_pixel_png =
    "89504E470D0A1A0A0000000D4948445200000002000000010806000000F4227F8A0000001049444154789C63"
    "F8CF0004FF19F603000BBD02BEDD474A7E0000000049454E44AE426082";

TEST(ImageCodec, PngPixelsBecomeTransparencyAndClearColourWhenInvisible) {
    ImageRec* image = decode(hex(two_pixel_png));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 1);
    EXPECT_EQ(pixels_of(image), (Bytes{0, 0, 0, 255, 0, 255, 0, 64}));
}

// A 2x2 24-bit bitmap, bottom row first, rows padded to four bytes.
TEST(ImageCodec, BitmapDecodesOpaque) {
    Bytes bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0,
                 0, 0, 0, 0, 0};
    // bottom row: blue, white; top row: red, green (stored blue, green, red)
    for (uint8_t b : {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}) bmp.push_back(b);
    ImageRec* image = decode(bmp);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pixels_of(image),
              (Bytes{255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0}));
}

TEST(ImageCodec, WrittenPngReadsBackWithTheSameTransparency) {
    const uint8_t rgbt[] = {10, 20, 30, 0, 1, 2, 3, 64, 0, 0, 0, 255, 200, 100, 50, 254};
    ImageRec* image = image_from_pixels(2, 2, rgbt);
    std::string path = testing::TempDir() + "image-codec-test.png";
    ASSERT_TRUE(write_png(path, image));
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    ASSERT_GT(file.size(), 33u);
    // signature, then IHDR: 2x2, depth 8, colour type 6, no interlace
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), hex("89504E470D0A1A0A"));
    EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 33),
              hex("0000000D494844520000000200000002080600000072B60D24"));
    // the file ends with an empty IEND chunk
    EXPECT_EQ(Bytes(file.end() - 12, file.end()), hex("0000000049454E44AE426082"));
    ImageRec* back = decode(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(pixels_of(back), (Bytes{10, 20, 30, 0, 1, 2, 3, 64, 0, 0, 0, 255, 200, 100, 50, 254}));
}

TEST(ImageCodec, WritingRefusesMissingImagesAndUnwritablePaths) {
    EXPECT_FALSE(write_png(testing::TempDir() + "never.png", nullptr));
    ImageRec empty{0, 3, nullptr};
    EXPECT_FALSE(write_png(testing::TempDir() + "never.png", &empty));
    EXPECT_FALSE(write_png("/nonexistent-dir/x/y.png", image_new(1, 1)));
}

struct HeaderCase {
    const char* name;
    const char* bytes; // hex
    int width;         // 0: no image
    int height;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class DecodeTable : public ::testing::TestWithParam<HeaderCase> {};

// Damaged files give a blank (all zero) image of the size their header
// states; anything unrecognised, or too big to hold, gives no image.
TEST_P(DecodeTable, Result) {
    const HeaderCase& c = GetParam();
    ImageRec* image = decode(hex(c.bytes));
    if (c.width == 0) {
        EXPECT_EQ(image, nullptr);
        return;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(pixels_of(image), Bytes(size_t(c.width) * c.height * 4, 0));
}

const HeaderCase decode_cases[] = {
    {"empty", "", 0, 0},
    {"text", "7072696E74202268692220", 0, 0},
    {"gif_header", "47494638396105000400000000", 5, 4},
    {"gif_ten_bytes", "47494638396105000400", 0, 0},
    {"gif_too_big", "474946383961FFFFFFFF000000", 0, 0},
    {"png_header", "89504E470D0A1A0A0000000D494844520000000700000006080600", 7, 6},
    {"png_24_bytes", "89504E470D0A1A0A0000000D494844520000000700000006", 0, 0},
    {"png_zero_size", "89504E470D0A1A0A0000000D494844520000000000000000080600", 1, 1},
    {"png_negative_size", "89504E470D0A1A0A0000000D49484452FFFFFFFF00000002080600", 1, 2},
    {"png_huge", "89504E470D0A1A0A0000000D494844527FFFFFFF7FFFFFFF080600", 0, 0},
    {"bmp_top_down", "424D0000000000000000000000000000000003000000FEFFFFFF00000000", 3, 2},
    {"bmp_min_height", "424D00000000000000000000000000000000030000000000008000000000", 0, 0},
    {"bmp_26_bytes", "424D000000000000000000000000000000000300000002000000", 0, 0},
    {"jpeg_frame", "FFD8FFE000104A46494600010100000100010000FFC00011080020003003012200021101", 48, 32},
    {"jpeg_no_frame", "FFD8FFE000104A4649460001010000010001000000000000000000", 0, 0},
    {"jpeg_zero_segment", "FFD8FFE00000FFC00011080020003003012200021101", 0, 0},
    {"jpeg_segment_past_end", "FFD8FFE0FFF0FFC00011080020003003012200021101", 0, 0},
    {"jpeg_four_bytes", "FFD8FFC0", 0, 0},
    {"jpeg_frame_in_last_ten", "FFD8FFC0001108002000", 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Headers, DecodeTable, ::testing::ValuesIn(decode_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ImageStore, SizesBelowOneBecomeOneAndHugeSizesAreRefused) {
    ImageRec* image = image_new(-5, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 1);
    EXPECT_EQ(image->height, 1);
    EXPECT_EQ(image_new(max_image_pixels + 1, 1), nullptr);
    EXPECT_EQ(image_new(int64_t(1) << 40, int64_t(1) << 40), nullptr);
    EXPECT_NE(image_new(8192, 8192), nullptr);
    const uint8_t px[4] = {1, 2, 3, 4};
    EXPECT_EQ(image_from_pixels(0, 1, px), nullptr);
    EXPECT_EQ(pixels_of(image_from_pixels(1, 1, px)), (Bytes{1, 2, 3, 4}));
}

} // namespace
} // namespace tovan
