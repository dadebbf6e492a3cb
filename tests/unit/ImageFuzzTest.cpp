// Randomized decoding: valid PNG, GIF, BMP and JPEG files are damaged by bit
// flips, overwritten bytes, corrupted length and size fields, cut-offs and
// spliced spans, and every result must be a sound image or none. The seed
// is fixed, so a failure names an iteration that reproduces.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ImageFixtures.h"
#include "gfx/Image.h"

namespace tovan {
namespace {

using namespace fixtures;

// Mutants may state sizes up to this; the real limit would make each of them
// a quarter-gigabyte allocation.
constexpr int64_t fuzz_max_pixels = int64_t(1) << 14;
constexpr int fuzz_iterations = 4000;

std::vector<Bytes> valid_files() {
    const uint8_t orange[3] = {250, 140, 20};
    Bytes rgba_rows, palette_rows, grey16_rows;
    for (int y = 0; y < 6; y++) {
        rgba_rows.push_back(static_cast<uint8_t>(y % 5)); // every filter type
        palette_rows.push_back(0);
        grey16_rows.push_back(static_cast<uint8_t>((y + 2) % 5));
        for (int x = 0; x < 7; x++) {
            for (int c = 0; c < 4; c++)
                rgba_rows.push_back(static_cast<uint8_t>(x * 40 + y * 9 + c * 70));
            palette_rows.push_back(static_cast<uint8_t>((x + y) % 4));
            grey16_rows.push_back(static_cast<uint8_t>(x * y));
            grey16_rows.push_back(static_cast<uint8_t>(x + y));
        }
    }
    std::vector<Bytes> gif_rows;
    for (int y = 0; y < 5; y++) {
        Bytes row;
        for (int x = 0; x < 6; x++)
            row.push_back(static_cast<uint8_t>((x * y + x) % 4));
        gif_rows.push_back(row);
    }
    std::vector<Bytes> bmp24_rows(5, Bytes(18)), bmp32_rows(5, Bytes(24)), bmp8_rows(5, Bytes(6));
    for (int y = 0; y < 5; y++) {
        for (int i = 0; i < 18; i++)
            bmp24_rows[y][i] = static_cast<uint8_t>(i * 13 + y);
        for (int i = 0; i < 24; i++)
            bmp32_rows[y][i] = static_cast<uint8_t>(i * 29 + y * 3);
        for (int i = 0; i < 6; i++)
            bmp8_rows[y][i] = static_cast<uint8_t>((i + y) % 3);
    }
    return {
        png_file({7, 6, 8, 6, 0, rgba_rows}),
        png_file(
            {7, 6, 8, 3, 0, palette_rows, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}, {0, 100}}),
        png_file({7, 6, 16, 0, 0, grey16_rows}),
        png_file({2, 2, 8, 2, 1, {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12}}),
        gif_file({8,
                  6,
                  {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                  2,
                  1,
                  1,
                  6,
                  5,
                  false,
                  gif_rows}),
        gif_file({6,
                  5,
                  {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                  -1,
                  0,
                  0,
                  6,
                  5,
                  true,
                  gif_rows}),
        bmp_file({6, 5, 24, bmp24_rows}),
        bmp_file({6, -5, 32, bmp32_rows}),
        bmp_file({6, 5, 8, bmp8_rows, 40, 0, {}, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}}),
        bmp_file({6, 5, 16, bmp24_rows, 124, 3, {0xF800, 0x07E0, 0x001F, 0}}),
        jpeg_file(16, 8, 3, orange, false),
        jpeg_file(16, 8, 3, orange, true),
    };
}

// One random change: the headers (first 64 bytes) are hit as often as all
// the rest, since that is where sizes, lengths and offsets live.
void mutate(Bytes& b, std::mt19937& rng) {
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    auto position = [&] { return pick(2) ? pick(std::min<size_t>(b.size(), 64)) : pick(b.size()); };
    if (b.empty()) return;
    switch (pick(6)) {
    case 0: // flip one bit
        b[position()] ^= static_cast<uint8_t>(1u << pick(8));
        break;
    case 1: // overwrite a byte
        b[position()] = static_cast<uint8_t>(pick(256));
        break;
    case 2: { // a 16- or 32-bit field, either byte order, set to a telling value
        const uint32_t values[] = {0,
                                   1,
                                   2,
                                   0x7F,
                                   0xFF,
                                   0x100,
                                   0x7FFF,
                                   0xFFFF,
                                   0x10000,
                                   0x7FFFFFFF,
                                   0x80000000,
                                   0xFFFFFFFF,
                                   static_cast<uint32_t>(rng())};
        uint32_t v = values[pick(std::size(values))];
        int width = pick(2) ? 4 : 2;
        bool big_end = pick(2);
        size_t at = position();
        for (int i = 0; i < width && at + i < b.size(); i++) {
            int shift = 8 * (big_end ? width - 1 - i : i);
            b[at + i] = static_cast<uint8_t>(v >> shift);
        }
        break;
    }
    case 3: // cut the file short
        b.resize(pick(b.size()));
        break;
    case 4: { // drop a span
        size_t at = position();
        size_t n = std::min(b.size() - at, 1 + pick(16));
        b.erase(b.begin() + at, b.begin() + at + n);
        break;
    }
    default: { // repeat a span elsewhere
        size_t from = pick(b.size());
        Bytes span(b.begin() + from, b.begin() + std::min(b.size(), from + 1 + pick(16)));
        b.insert(b.begin() + position(), span.begin(), span.end());
        break;
    }
    }
}

// A result is sound when it is none, or an image within the limit whose
// fully transparent pixels carry no colour, and decoding again gives the
// same pixels (no uninitialised bytes).
void expect_sound(const Bytes& file, const std::string& where) {
    ImageRec* image = decode_image(file.data(), file.size(), fuzz_max_pixels);
    if (!image) return;
    ASSERT_GE(image->width, 1) << where;
    ASSERT_GE(image->height, 1) << where;
    int64_t pixels = int64_t(image->width) * image->height;
    ASSERT_LE(pixels, fuzz_max_pixels) << where;
    const uint8_t* p = image->pixels;
    for (int64_t i = 0; i < pixels; i++, p += 4) {
        if (p[3] == 255) {
            ASSERT_EQ(p[0] | p[1] | p[2], 0) << where << " pixel " << i;
        }
    }
    ImageRec* again = decode_image(file.data(), file.size(), fuzz_max_pixels);
    ASSERT_NE(again, nullptr) << where;
    ASSERT_EQ(Bytes(image->pixels, image->pixels + pixels * 4),
              Bytes(again->pixels, again->pixels + pixels * 4))
        << where;
}

TEST(ImageFuzz, ValidFixturesDecodeFully) {
    for (const Bytes& file : valid_files()) {
        ImageRec* image = decode_image(file.data(), file.size(), fuzz_max_pixels);
        ASSERT_NE(image, nullptr);
        // a blank fallback would be all zero bytes
        EXPECT_NE(Bytes(image->pixels, image->pixels + int64_t(image->width) * image->height * 4),
                  Bytes(size_t(image->width) * image->height * 4, 0));
    }
}

TEST(ImageFuzz, DamagedFilesGiveSoundImagesOrNone) {
    const std::vector<Bytes> files = valid_files();
    std::mt19937 rng(20261110);
    for (int i = 0; i < fuzz_iterations; i++) {
        size_t which = static_cast<size_t>(i) % files.size();
        Bytes file = files[which];
        int changes = 1 + static_cast<int>(rng() % 3);
        for (int c = 0; c < changes; c++)
            mutate(file, rng);
        expect_sound(file, "iteration " + std::to_string(i) + " of file " + std::to_string(which));
        if (HasFatalFailure()) return;
    }
}

} // namespace
} // namespace tovan
