// The raster primitives: coverage of polygons, discs and segments,
// compositing, aliased lines and pixels with the clip, the bitmap font, the
// scaled blit and the transforms, checked pixel by pixel on small images.
#include "gfx/Raster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

namespace tovan {
namespace {

// Clip, line cap and transform live in the global g_draw_state. Resetting it on both sides of a
// test keeps one test's settings out of the next.
class Raster : public ::testing::Test {
protected:
    void SetUp() override { g_draw_state = DrawState{}; }
    void TearDown() override { g_draw_state = DrawState{}; }
};

// The image's pixels as rows of '#' (exactly the colour given, opaque) and
// '.' (anything else).
std::string picture(const ImageRec* image, uint8_t r = 255, uint8_t g = 255, uint8_t b = 255) {
    // Each row adds width + 1 characters, so row n starts at n * (width + 1); the far-line test
    // relies on this to cut out one row.
    std::string out;
    for (int y = 0; y < image->height; y++) {
        for (int x = 0; x < image->width; x++) {
            const uint8_t* p = image->pixels + (y * image->width + x) * 4;
            // The fourth byte is transparency, 0 being opaque. A partly covered pixel has a
            // blended colour and so shows as '.'.
            out += p[0] == r && p[1] == g && p[2] == b && p[3] == 0 ? '#' : '.';
        }
        out += '\n';
    }
    return out;
}

// Gives the four stored bytes, transparency last. There is no bounds check, so x and y must lie
// inside the image.
std::string pixel(const ImageRec* image, int x, int y) {
    const uint8_t* p = image->pixels + (y * image->width + x) * 4;
    return std::to_string(p[0]) + "." + std::to_string(p[1]) + "." + std::to_string(p[2]) + "." +
           std::to_string(p[3]);
}

TEST_F(Raster, SquarePolygonCoversItsPixelsExactly) {
    double xs[4] = {0, 10, 10, 0}, ys[4] = {0, 0, 10, 10};
    // The box from 0 to 10 is widened by the margin of 2 but cut at the image edge: the left side
    // stays at 0 and the right side reaches 12.
    Coverage c = new_coverage(20, 20, 0, 0, 10, 10, 2);
    EXPECT_EQ(c.left, 0);
    EXPECT_EQ(c.width, 12);
    cover_polygon(c, xs, ys, 4);
    for (int y = 0; y < 12; y++) {
        for (int x = 0; x < 12; x++) {
            EXPECT_FLOAT_EQ(c.at(x, y), x < 10 && y < 10 ? 1.0f : 0.0f) << x << "," << y;
        }
    }
}

TEST_F(Raster, ExactTransformPutsCornersOnPixelCentres) {
    double xs[4], ys[4];
    const double corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // With the default state the exact transform only adds 0.5 to each coordinate, so the square
    // runs from 0.5 to 10.5.
    for (int i = 0; i < 4; i++) transform_exact(corners[i][0], corners[i][1], &xs[i], &ys[i]);
    EXPECT_DOUBLE_EQ(xs[0], 0.5);
    EXPECT_DOUBLE_EQ(ys[2], 10.5);
    Coverage c = new_coverage(20, 20, 0.5, 0.5, 10.5, 10.5, 0);
    cover_polygon(c, xs, ys, 4);
    // A corner pixel is covered by half its width and half its height, 0.5 * 0.5 = 0.25, and an
    // edge pixel by one half. Pixel 10 must be within the coverage box although the margin is 0.
    EXPECT_FLOAT_EQ(c.at(0, 0), 0.25f);
    EXPECT_FLOAT_EQ(c.at(10, 10), 0.25f);
    EXPECT_FLOAT_EQ(c.at(0, 5), 0.5f);
    EXPECT_FLOAT_EQ(c.at(5, 10), 0.5f);
    EXPECT_FLOAT_EQ(c.at(5, 5), 1.0f);
}

TEST_F(Raster, OverlappingLoopsFillOnce) {
    // the same square traced twice has winding number 2 inside
    double xs[8] = {0, 4, 4, 0, 0, 4, 4, 0}, ys[8] = {0, 0, 4, 4, 0, 0, 4, 4};
    Coverage c = new_coverage(8, 8, 0, 0, 4, 4, 0);
    // Any nonzero winding counts as inside. An even-odd rule would leave this square empty, and
    // adding the loops up would give 2.
    cover_polygon(c, xs, ys, 8);
    EXPECT_FLOAT_EQ(c.at(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(c.at(3, 3), 1.0f);
}

TEST_F(Raster, OnePixelStrokeCoversRowsByItsPosition) {
    Coverage c = new_coverage(20, 20, 0, 0, 20, 20, 0);
    // A width of 1 around y 5.5 spans 5.0 to 6.0, exactly row 5. Around y 5.0 it spans 4.5 to 5.5
    // and gives half to rows 4 and 5.
    cover_segment(c, CapButt, 2, 5.5, 12, 5.5, 1);
    EXPECT_FLOAT_EQ(c.at(6, 5), 1.0f);
    EXPECT_FLOAT_EQ(c.at(6, 4), 0.0f);
    EXPECT_FLOAT_EQ(c.at(6, 6), 0.0f);
    Coverage d = new_coverage(20, 20, 0, 0, 20, 20, 0);
    cover_segment(d, CapButt, 2, 5.0, 12, 5.0, 1);
    EXPECT_FLOAT_EQ(d.at(6, 4), 0.5f);
    EXPECT_FLOAT_EQ(d.at(6, 5), 0.5f);
    EXPECT_FLOAT_EQ(d.at(6, 6), 0.0f);
    // nothing below a hundredth of a pixel
    Coverage e = new_coverage(20, 20, 0, 0, 20, 20, 0);
    cover_segment(e, CapRound, 2, 5, 12, 5, 0.005);
    for (float v : e.cells) EXPECT_EQ(v, 0.0f);
}

TEST_F(Raster, SquareCapsExtendTheSegment) {
    Coverage c = new_coverage(20, 20, 0, 0, 20, 20, 0);
    // The cap adds half the width at both ends, so the segment from 4 to 10 covers 3.5 to 10.5,
    // which is half of pixel 3 and half of pixel 10.
    cover_segment(c, CapSquare, 4, 5.5, 10, 5.5, 1);
    EXPECT_FLOAT_EQ(c.at(3, 5), 0.5f);
    EXPECT_FLOAT_EQ(c.at(10, 5), 0.5f);
    EXPECT_FLOAT_EQ(c.at(4, 5), 1.0f);
}

TEST_F(Raster, StrokedPointIsADotOrASquare) {
    double x = 10, y = 10;
    ImageRec* square = image_new(20, 20);
    // A single point with the default cap paints a square as wide as the stroke: width 4 around 10
    // covers 8 up to but not including 12.
    stroke_polyline(square, &x, &y, 1, 4, 255, 255, 255, false);
    std::string expected;
    for (int row = 0; row < 20; row++) {
        for (int col = 0; col < 20; col++) expected += row >= 8 && row < 12 && col >= 8 && col < 12 ? '#' : '.';
        expected += '\n';
    }
    EXPECT_EQ(picture(square), expected);

    g_draw_state.line_cap = CapRound;
    Coverage c = new_coverage(20, 20, 5, 5, 15, 15, 0);
    // Both ends are the same point, so only the round cap's disc remains.
    cover_segment(c, CapRound, 10, 10, 10, 10, 4);
    double total = 0;
    for (float v : c.cells) total += v;
    // The area is 48 / 2 * 2 * 2 * sin(7.5 degrees), about 12.53; the full circle would have
    // 12.57.
    EXPECT_NEAR(total, 12.53, 0.05); // the 48-sided polygon of radius 2
    // Pixel 9,9 reaches at most 1.41 from the centre and is full. Pixel 8,8 lies mostly outside
    // the radius of 2, and pixel 12,10 only begins where the disc ends.
    EXPECT_FLOAT_EQ(c.at(9, 9), 1.0f);
    EXPECT_LT(c.at(8, 8), 0.5f);
    EXPECT_FLOAT_EQ(c.at(12, 10), 0.0f);
}

TEST_F(Raster, CompositeRoundsHalvesUp) {
    ImageRec* image = image_new(2, 1);
    image->pixels[7] = 255; // the second pixel fully transparent
    Coverage c = new_coverage(2, 1, 0, 0, 2, 1, 0);
    // Replaces the cells directly, one per pixel of the 2 by 1 box in row order, to test blending
    // apart from the shape code.
    c.cells = {0.5f, 0.5f};
    composite(c, image, 255, 255, 255);
    // Half of 255 is 127.5, which becomes 128. In the second pixel the transparency falls from 255
    // by half in the same way.
    EXPECT_EQ(pixel(image, 0, 0), "128.128.128.0");
    EXPECT_EQ(pixel(image, 1, 0), "128.128.128.128");
    c.cells = {3.0f, 0.0f}; // coverage above 1 counts as 1
    composite(c, image, 10, 20, 30);
    EXPECT_EQ(pixel(image, 0, 0), "10.20.30.0");
    EXPECT_EQ(pixel(image, 1, 0), "128.128.128.128");
}

TEST_F(Raster, FillNeedsThreePoints) {
    ImageRec* image = image_new(4, 4);
    double xs[2] = {0, 4}, ys[2] = {0, 4};
    // Two points enclose no area, so the call must leave the image as it was.
    fill_polygon(image, xs, ys, 2, 255, 255, 255);
    EXPECT_EQ(picture(image), "....\n....\n....\n....\n");
    double tx[3] = {0, 4, 0}, ty[3] = {0, 0, 4};
    fill_polygon(image, tx, ty, 3, 255, 255, 255);
    EXPECT_EQ(pixel(image, 0, 0), "255.255.255.0");
    // The triangle's slanted side is the line x + y = 4, and pixel 3,3 lies wholly beyond it.
    EXPECT_EQ(pixel(image, 3, 3), "0.0.0.0");
}

TEST_F(Raster, SetPixelHonoursImageAndClip) {
    ImageRec* image = image_new(30, 30);
    // x 30 is one past the last column. Used unchecked as an offset it would hit the first pixel
    // of the next row, so the whole picture is searched.
    set_pixel(image, 30, 0, 255, 255, 255);
    set_pixel(image, -1, 0, 255, 255, 255);
    EXPECT_EQ(picture(image).find('#'), std::string::npos);
    g_draw_state.clip = true;
    // Both clip corners belong to the clip: 20,20 is painted, while 21,20 and 9,10 are not.
    g_draw_state.clip_x0 = g_draw_state.clip_y0 = 10;
    g_draw_state.clip_x1 = g_draw_state.clip_y1 = 20;
    set_pixel(image, 20, 20, 255, 255, 255);
    set_pixel(image, 21, 20, 255, 255, 255);
    set_pixel(image, 9, 10, 255, 255, 255);
    EXPECT_EQ(pixel(image, 20, 20), "255.255.255.0");
    EXPECT_EQ(pixel(image, 21, 20), "0.0.0.0");
    EXPECT_EQ(pixel(image, 9, 10), "0.0.0.0");
}

TEST_F(Raster, ThickLinesWalkBresenhamWithASquareBrush) {
    const struct {
        int width;
        const char* expected;
    } cases[] = {
        {1, "#......\n.##....\n...##..\n.....#.\n.......\n"},
        {0, "#......\n.##....\n...##..\n.....#.\n.......\n"},
        {3, "####...\n######.\n#######\n..#####\n....###\n"},
        // half the width, rounded down, on each side: width 2 paints as 3
        {2, "####...\n######.\n#######\n..#####\n....###\n"},
    };
    for (const auto& c : cases) {
        ImageRec* image = image_new(7, 5);
        // The line steps through 0,0 1,1 2,1 3,2 4,2 5,3, and the brush reaches width / 2 pixels
        // to each side. Widths 0 and 1 therefore paint single pixels, 2 and 3 a 3 by 3 square, and
        // brush pixels outside the image are dropped.
        thick_line(image, 0, 0, 5, 3, 255, 255, 255, c.width);
        EXPECT_EQ(picture(image), c.expected) << "width " << c.width;
    }
}

TEST_F(Raster, FarAwayLinesEndQuickly) {
    ImageRec* image = image_new(20, 20);
    // Walking 2 to the power 40 steps pixel by pixel would far exceed the one second allowed, so
    // the parts outside the image must be skipped, not stepped through.
    auto start = std::chrono::steady_clock::now();
    thick_line(image, 5, 5, int64_t(1) << 40, 5, 255, 255, 255, 1);
    thick_line(image, int64_t(1) << 40, 0, int64_t(1) << 41, 3, 255, 255, 255, 1);
    thick_line(image, -(int64_t(1) << 40), 7, 10, 7, 255, 255, 255, 1);
    thick_line(image, -(int64_t(1) << 40), -(int64_t(1) << 40), 3, 3, 255, 255, 255, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(pixel(image, 19, 5), "255.255.255.0");
    EXPECT_EQ(pixel(image, 4, 5), "0.0.0.0");
    // Rows are 21 characters long with the line feed, so this is row 7, painted from x 0 to the
    // end point 10 inclusive.
    EXPECT_EQ(picture(image).substr(7 * 21, 21), "###########.........\n");
    EXPECT_EQ(pixel(image, 0, 0), "255.255.255.0");
    EXPECT_EQ(pixel(image, 3, 3), "255.255.255.0");
    EXPECT_EQ(pixel(image, 4, 4), "0.0.0.0");
}

TEST_F(Raster, BitmapTextScalesAndBreaksLines) {
    ImageRec* image = image_new(8, 8);
    bitmap_text(image, 0, 0, "!", 1, 0, 255, 255, 255);
    EXPECT_EQ(picture(image), "..#.....\n..#.....\n..#.....\n..#.....\n..#.....\n........\n..#.....\n........\n");

    ImageRec* big = image_new(30, 60);
    bitmap_text(big, 0, 0, "!", 1, 12, 255, 255, 255);
    // Here each font pixel becomes an 8 by 8 square. Column 2 of the glyph covers x 16 to 23, its
    // upper five rows y 0 to 39, and after a gap of one row the dot starts at 48.
    EXPECT_EQ(pixel(big, 16, 0), "255.255.255.0");
    EXPECT_EQ(pixel(big, 23, 39), "255.255.255.0");
    EXPECT_EQ(pixel(big, 24, 0), "0.0.0.0");
    EXPECT_EQ(pixel(big, 15, 0), "0.0.0.0");
    EXPECT_EQ(pixel(big, 16, 40), "0.0.0.0");
    EXPECT_EQ(pixel(big, 16, 48), "255.255.255.0");

    // a line feed returns to the starting x, 9k lower; other characters
    // (printable or not) advance 6k
    ImageRec* lines = image_new(20, 20);
    // The line feed moves to 1,9, the tab advances x to 7 without drawing, and the second mark's
    // column 2 lands at x 9. Its dot, six rows down, is at y 15.
    bitmap_text(lines, 1, 0, "!\n\t!", 4, 1, 255, 255, 255);
    EXPECT_EQ(pixel(lines, 3, 0), "255.255.255.0");
    EXPECT_EQ(pixel(lines, 3, 9), "0.0.0.0");
    EXPECT_EQ(pixel(lines, 9, 9), "255.255.255.0");
    EXPECT_EQ(pixel(lines, 9, 15), "255.255.255.0");
}

TEST_F(Raster, GlyphsOfTheFont) {
    const uint8_t a_upper[8] = {0x30, 0x70, 0x70, 0x50, 0x58, 0xF8, 0xC8, 0x00};
    const uint8_t a_lower[8] = {0x00, 0x00, 0x70, 0x18, 0x78, 0xD8, 0x78, 0x00};
    const uint8_t g_lower[8] = {0x00, 0x00, 0x78, 0xD8, 0xD8, 0xD8, 0x78, 0x18};
    const uint8_t blank[8] = {0};
    EXPECT_EQ(std::memcmp(glyph_rows('A'), a_upper, 8), 0);
    EXPECT_EQ(std::memcmp(glyph_rows('a'), a_lower, 8), 0);
    EXPECT_EQ(std::memcmp(glyph_rows('g'), g_lower, 8), 0);
    EXPECT_EQ(std::memcmp(glyph_rows(' '), blank, 8), 0);
    // Only codes 32 to 126 have rows. Null marks the others, so a caller has to test for it before
    // reading.
    EXPECT_EQ(glyph_rows(31), nullptr);
    EXPECT_EQ(glyph_rows(127), nullptr);
    // Starts at 33 because the space is blank by design.
    for (int ch = 33; ch <= 126; ch++) {
        EXPECT_NE(std::memcmp(glyph_rows(static_cast<unsigned char>(ch)), blank, 8), 0)
            << "character " << ch << " has no pixels";
    }
}

TEST_F(Raster, BlitScalesNearestAndBlendsByOpacity) {
    const uint8_t src[8] = {255, 0, 0, 0, 0, 0, 255, 0};
    ImageRec* source = image_from_pixels(2, 1, src);
    ImageRec* dest = image_new(6, 2);
    // The target columns 1 to 4 are both included, so two source pixels fill four columns and each
    // appears twice.
    blit_image(dest, source, 1, 0, 4, 0);
    EXPECT_EQ(picture(dest, 255, 0, 0), ".##...\n......\n");
    EXPECT_EQ(picture(dest, 0, 0, 255), "...##.\n......\n");

    const uint8_t half[8] = {255, 255, 255, 128, 9, 9, 9, 255};
    ImageRec* translucent = image_from_pixels(2, 1, half);
    ImageRec* target = image_new(3, 1);
    blit_image(target, translucent, -1, 0, 0, 0); // the first source column falls outside
    EXPECT_EQ(pixel(target, 0, 0), "0.0.0.0"); // fully transparent: skipped
    blit_image(target, translucent, 1, 0, 0, 0);
    // A transparency of 128 leaves an opacity of 127/255, which turns 255 over black into 127. The
    // fourth byte blends alike: 128 * 127 / 255 = 63.75, stored as 64.
    EXPECT_EQ(pixel(target, 1, 0), "127.127.127.64");
    EXPECT_EQ(pixel(target, 2, 0), "0.0.0.0");
    // the clip is not consulted
    g_draw_state.clip = true;
    blit_image(target, source, 0, 0, 1, 1);
    EXPECT_EQ(pixel(target, 0, 0), "255.0.0.0");
}

TEST_F(Raster, TransformsScaleRotateThenTranslate) {
    int64_t x, y;
    g_draw_state.tx = 0.5;
    transform_integer(0, 0, &x, &y);
    EXPECT_EQ(x, 1);
    g_draw_state.tx = -0.5;
    transform_integer(0, 0, &x, &y);
    // Halves round away from zero; rounding them up would give 0 here.
    EXPECT_EQ(x, -1);
    g_draw_state = DrawState{};
    g_draw_state.sx = 2;
    g_draw_state.angle = 90;
    g_draw_state.ty = 10;
    // x 3 is scaled to 6, the quarter turn moves it to y, and the translation adds 10, giving
    // 0,16. Rotating first would put the 3 on y, out of reach of the x scale.
    transform_integer(3, 0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 16);
    double ex, ey;
    transform_exact(3, 0, &ex, &ey);
    // Compared with a tolerance, since the cosine of 90 degrees is not exactly 0 in doubles. The
    // extra 0.5 is the shift to the pixel centre.
    EXPECT_NEAR(ex, 0.5, 1e-9);
    EXPECT_NEAR(ey, 16.5, 1e-9);
}

} // namespace
} // namespace tovan
