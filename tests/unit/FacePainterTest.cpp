// The face painter, the button painter and the text natives, on faces built
// by the language itself (the full library is booted once per test process).
// Painter goldens are small PNG files under tests/goldens/view, compared
// pixel for pixel; TOVAN_WRITE_GOLDENS=1 rewrites them (look at each one
// before committing it). Fonts are pinned by tests/fonts/fonts.conf.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ValueText.h"
#include "boot/Boot.h"
#include "eval/Eval.h"
#include "eval/State.h"
#include "gfx/Image.h"
#include "text/Molder.h"
#include "text/Scanner.h"
#include "view/FacePainter.h"
#include "view/Fonts.h"
#include "view/ViewState.h"

namespace tovan {
namespace {

// Runs source text in the language to build faces, paints them into in-memory images and checks
// the result by single pixels, by golden files or against a second painting; the text natives are
// checked by the molded value of an expression. A test usually goes from eval through paint to
// pixel or expect_golden. The booted evaluator and the view state live as long as the process, so
// words set by one eval are still there for later ones, and tests rely on that to name images,
// faces and functions before painting them.
const std::string test_dir = TOVAN_TEST_DIR;

// The font configuration has to be in the environment before fontconfig first reads it, so it is
// set ahead of boot. The last argument of setenv replaces a value inherited from the shell, which
// would otherwise make the goldens depend on the machine.
void boot_once() {
    static bool booted = false;
    if (booted) return;
    setenv("FONTCONFIG_FILE", (test_dir + "/fonts/fonts.conf").c_str(), 1);
    boot();
    booted = true;
}

// The answer is the value the block leaves in out, so source that ends in a face expression yields
// that face. Assignments made on the way outlive the call.
Cell eval(const std::string& source) {
    Cell block = load_block(source.data(), source.size());
    Cell out;
    do_block(out, block);
    return out;
}

std::string eval_text(const std::string& source) { return mold_text(eval(source)); }

// The RGB bytes of one pixel as "r.g.b".
std::string pixel(const ImageRec* image, int x, int y) {
    // Pixels are rows of four bytes; (20, 6) in a 40 wide image starts at byte (6 * 40 + 20) * 4 =
    // 1040. The coordinates are not checked, so they must lie inside the image. The fourth byte is
    // left out of the text.
    const uint8_t* p = image->pixels + (size_t(y) * image->width + x) * 4;
    return std::to_string(p[0]) + "." + std::to_string(p[1]) + "." + std::to_string(p[2]);
}

// Paints the face the source evaluates to as a top-level canvas into a new
// width x height image.
ImageRec* paint(const std::string& face_source, int width, int height,
                FaceKind kind = FaceKind::Canvas) {
    // The source is evaluated during the call, so make face gives a new face each time, while a
    // bare word such as top paints the face built earlier, with whatever changes it has had since.
    ImageRec* image = image_new(width, height);
    Surface surface(image);
    paint_canvas(surface, eval(face_source), kind, width, height, nullptr);
    return image;
}

// Returns void because the ASSERT macros leave the function with a plain return. They end this
// helper but not the calling test, which carries on with its next statement.
void expect_golden(const ImageRec* image, const std::string& name) {
    const std::string path = test_dir + "/goldens/view/" + name + ".png";
    // Having the variable set is enough, whatever its value. In this mode the image is written and
    // nothing is compared, so a passing run proves nothing about the painting.
    if (std::getenv("TOVAN_WRITE_GOLDENS")) {
        ASSERT_TRUE(write_png(path, image)) << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden " << path;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const ImageRec* golden =
        decode_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_NE(golden, nullptr) << path;
    // The sizes are settled first, since the loop below indexes both images with the same
    // coordinates and would read past the smaller one.
    ASSERT_EQ(golden->width, image->width) << name;
    ASSERT_EQ(golden->height, image->height) << name;
    int differing = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < image->height; y++)
        for (int x = 0; x < image->width; x++) {
            const size_t at = (size_t(y) * image->width + x) * 4;
            // All four bytes count, so a difference in the fourth byte alone fails the golden even
            // though the message, which prints three channels, would show two identical colours.
            if (std::memcmp(golden->pixels + at, image->pixels + at, 4) != 0) {
                // The count is raised for each differing pixel, but the position is kept from the
                // first one in row order.
                if (differing++ == 0) first_x = x, first_y = y;
            }
        }
    // The streamed message is evaluated on failure alone. That matters because without a
    // difference first_x and first_y are still -1, and pixel would read outside the image.
    EXPECT_EQ(differing, 0) << name << ": first difference at " << first_x << "x" << first_y
                            << ", painted " << pixel(image, first_x, first_y) << " golden "
                            << pixel(golden, first_x, first_y);
}

// Booting in SetUp rather than in a global lets any single test be run by itself; after the first
// test the call returns at once.
class FacePainter : public ::testing::Test {
protected:
    void SetUp() override { boot_once(); }
};

// --- colour, gradient, arrow, edge, draw ----------------------------------

TEST_F(FacePainter, TopLevelCanvasGetsTheBackdropAndSubFacesStayTransparent) {
    // The canvas has no colour and shows 224.224.224. The point (7, 7) lies inside the colourless
    // sub-face at 5x5 and shows the same backdrop, so a sub-face gets none of its own. The point
    // (3, 16) is in the red strip that covers rows 15 to 19.
    ImageRec* image = paint("make face [size: 20x20 color: none pane: reduce ["
                            "  make face [offset: 5x5 size: 10x10 color: none]"
                            "  make face [offset: 0x15 size: 20x5 color: 255.0.0]]]",
                            20, 20);
    EXPECT_EQ(pixel(image, 0, 0), "224.224.224");
    EXPECT_EQ(pixel(image, 7, 7), "224.224.224");
    EXPECT_EQ(pixel(image, 3, 16), "255.0.0");
}

// The divisor is the height less one, which makes the last row exactly the second colour. For row
// 8 of 18, u = 8 * 255 / 17 = 120, so red is 255 - 120 = 135 and blue is 120.
TEST_F(FacePainter, GradientRowsFollowTheIntegerMix) {
    ImageRec* image = paint("make face [size: 4x18 effect: [gradient 0x1 255.0.0 0.0.255]]", 4, 18);
    // u = r * 255 / 17; channel = (first * (255 - u) + second * u) / 255
    const struct { int row; const char* rgb; } rows[] = {
        {0, "255.0.0"}, {1, "240.0.15"}, {8, "135.0.120"}, {17, "0.0.255"}};
    for (const auto& r : rows) EXPECT_EQ(pixel(image, 2, r.row), r.rgb) << "row " << r.row;
    // A single row would make that divisor zero; the face must show the first colour instead.
    ImageRec* one = paint("make face [size: 3x1 effect: [gradient 0x1 255.0.0 0.0.255]]", 3, 1);
    EXPECT_EQ(pixel(one, 1, 0), "255.0.0");
    expect_golden(paint("make face [size: 24x24 color: 0.0.0 effect: [gradient 250.250.0 0.60.0]"
                        " edge: make object! [size: 1x1 color: 0.0.128]]",
                        24, 24),
                  "gradient-edge");
}

// With R = 16 the shape reaches from y = 5.6 to y = 34.4, so rows 6 and 34 in the middle column
// are just inside it. The point (6, 20) is equally far out sideways and stays white, which tells
// an upward arrow from a sideways one.
TEST_F(FacePainter, ArrowPointsUpAndRotates) {
    ImageRec* up = paint("make face [size: 40x40 color: 255.255.255 effect: [arrow 255.0.0 80]]",
                         40, 40);
    // R = 40 * 0.8 / 2 = 16: tip at (20, 20 - 0.9 R), tail at (20, 20 + 0.9 R)
    EXPECT_EQ(pixel(up, 20, 6), "255.0.0");
    EXPECT_EQ(pixel(up, 20, 34), "255.0.0");
    EXPECT_EQ(pixel(up, 6, 20), "255.255.255");
    // A quarter turn swaps the two probes: the tip now lies near x = 34.4 on row 20, and the
    // former tip position is background.
    ImageRec* right = paint(
        "make face [size: 40x40 color: 255.255.255 effect: [arrow 255.0.0 80 rotate 90]]", 40, 40);
    EXPECT_EQ(pixel(right, 34, 20), "255.0.0");
    EXPECT_EQ(pixel(right, 20, 6), "255.255.255");
    expect_golden(right, "arrow-rotated");
}

// The edge size of 3x3 does not set the thickness. On an 8x6 face the line runs along columns 1
// and 6 and rows 1 and 4, one pixel wide, so (2, 2) is face colour again and the outermost pixels
// are untouched. One non-zero component, as in 1x0, is enough for the line to be drawn.
TEST_F(FacePainter, EdgeIsOnePixelInsetOutline) {
    ImageRec* image = paint("make face [size: 8x6 color: 255.255.255 "
                            "edge: make object! [size: 3x3 color: 0.0.255]]",
                            8, 6);
    EXPECT_EQ(pixel(image, 0, 0), "255.255.255");
    EXPECT_EQ(pixel(image, 1, 1), "0.0.255");
    EXPECT_EQ(pixel(image, 6, 4), "0.0.255");
    EXPECT_EQ(pixel(image, 7, 5), "255.255.255");
    EXPECT_EQ(pixel(image, 2, 2), "255.255.255");
    // no edge colour: 110.120.130; a size of 0x0 draws nothing
    EXPECT_EQ(pixel(paint("make face [size: 8x6 color: 0.0.0 edge: make object! [size: 1x0]]", 8, 6),
                    1, 1),
              "110.120.130");
    EXPECT_EQ(pixel(paint("make face [size: 8x6 color: 0.0.0 edge: make object! [size: 0x0 "
                          "color: 0.0.255]]",
                          8, 6),
                    1, 1),
              "0.0.0");
}

// The box begins at column 10, so the left half must keep the blue of the face. This shows that
// what the block leaves unpainted does not cover the face.
TEST_F(FacePainter, DrawBlockIsBlendedOverTheFace) {
    ImageRec* image = paint("make face [size: 20x10 color: 0.0.255 "
                            "effect: [draw [pen none fill-pen 255.255.0 box 10x0 19x9]]]",
                            20, 10);
    EXPECT_EQ(pixel(image, 2, 5), "0.0.255");
    EXPECT_EQ(pixel(image, 15, 5), "255.255.0");
    // the draw block through a word, as a dialect word lookup finds it
    eval("shape: [pen none fill-pen 0.255.0 box 0x0 9x9]");
    EXPECT_EQ(pixel(paint("make face [size: 20x10 color: 0.0.0 effect: [draw shape]]", 20, 10), 5, 5),
              "0.255.0");
}

// --- images ---------------------------------------------------------------

TEST_F(FacePainter, ImageStretchesWhenSmallerAndCentresWhenLarger) {
    // The blue pixel poked into the top left corner of the wide image marks its origin. If the
    // image were placed at x = 0 instead of being centred, that pixel would show up in the check
    // at (0, 25).
    eval("small: make image! [10x10 255.0.0]  wide: make image! [200x50 0.255.0]"
         "poke wide 1 0.0.255");
    ImageRec* stretched = paint("make face [size: 100x100 image: small]", 100, 100);
    EXPECT_EQ(pixel(stretched, 0, 0), "255.0.0");
    EXPECT_EQ(pixel(stretched, 99, 99), "255.0.0");
    ImageRec* centred = paint("make face [size: 100x100 color: 0.0.0 image: wide]", 100, 100);
    // drawn at natural size from (-50, 25): its first pixel falls outside
    EXPECT_EQ(pixel(centred, 0, 25), "0.255.0");
    EXPECT_EQ(pixel(centred, 0, 24), "0.0.0");
    // The 50 rows of the image start at y = (100 - 50) / 2 = 25 and end at 74, so row 74 is green
    // and row 75 is the black face.
    EXPECT_EQ(pixel(centred, 99, 74), "0.255.0");
    EXPECT_EQ(pixel(centred, 50, 75), "0.0.0");
}

TEST_F(FacePainter, ImageModesGolden) {
    // The 6x4 image has 24 pixels: the repeat colours its top row, and pixels 19 and 24 are the
    // two ends of its bottom row. Each side is thus recognisable, and a flip, a shifted tile or a
    // wrong crop changes the golden. The 4x3 face is smaller than this image, which covers the
    // centred case.
    eval("tile-src: make image! [6x4 255.255.255]"
         "repeat i 6 [poke tile-src i 200.0.0]  poke tile-src 19 0.0.200  poke tile-src 24 0.0.0"
         "half: make image! [4x4 0.0.255 128]");
    expect_golden(paint("make face [size: 70x30 color: 230.230.230 pane: reduce ["
                        "  make face [offset: 2x2 size: 20x26 image: tile-src effect: [tile]]"
                        "  make face [offset: 24x2 size: 20x26 image: tile-src effect: [fit]]"
                        "  make face [offset: 46x2 size: 4x3 color: 0.0.0 image: tile-src]"
                        "  make face [offset: 52x2 size: 16x16 color: 255.255.0 image: half]]]",
                        70, 30),
                  "image-modes");
}

// --- buttons --------------------------------------------------------------

TEST_F(FacePainter, ButtonBevelsFromTheEdgeColour) {
    // The button is 20x10, so its outline is at row and column 0, the light lines at row 1 and
    // column 1, and the dark ones at row 8 and column 18, one pixel in from the far sides. The
    // dark value 50 is half the edge's 100, and the middle keeps the face colour.
    ImageRec* image = image_new(20, 10);
    Surface surface(image);
    paint_button(surface, eval("make face [edge: make object! [color: 100.100.100] color: 200.200.200]"),
                 20, 10, ButtonState::Normal);
    EXPECT_EQ(pixel(image, 0, 0), "100.100.100");
    EXPECT_EQ(pixel(image, 5, 1), "216.216.216");
    EXPECT_EQ(pixel(image, 1, 5), "216.216.216");
    EXPECT_EQ(pixel(image, 5, 8), "50.50.50");
    EXPECT_EQ(pixel(image, 18, 5), "50.50.50");
    EXPECT_EQ(pixel(image, 5, 5), "200.200.200");
    // The same image is painted over without clearing, so these checks also show that a button
    // covers what was under it. This face is made without an edge, and the outline falls back to
    // 110.120.130.
    Surface again(image);
    paint_button(again, eval("make face [color: 200.200.200]"), 20, 10, ButtonState::Pressed);
    EXPECT_EQ(pixel(image, 5, 5), "150.150.150");
    EXPECT_EQ(pixel(image, 0, 0), "110.120.130");
    paint_button(again, eval("make face [color: 200.200.200]"), 20, 10, ButtonState::Disabled);
    EXPECT_EQ(pixel(image, 5, 5), "133.133.133");
}

TEST_F(FacePainter, ButtonGolden) {
    ImageRec* image = image_new(64, 72);
    // The buttons leave margins of the image uncovered, so the background is filled with white and
    // becomes part of the golden.
    image_fill(image, 255, 255, 255, 0);
    Surface surface(image);
    const ButtonState states[] = {ButtonState::Normal, ButtonState::Pressed, ButtonState::Disabled};
    for (int i = 0; i < 3; i++) {
        // Translations add up, so each button is placed between save and restore. Without them the
        // second one would start from the first one's offset instead of the image corner.
        surface.save();
        // A button is 20 high with a gap of 4, which puts the tops at 2, 26 and 50; the last one
        // ends at 70 in the 72 high image.
        surface.translate(2, 2 + 24 * i);
        paint_button(surface, eval("make object! [text: \"OK go\" font: make object! [size: 12]]"), 60,
                     20, states[i]);
        surface.restore();
    }
    expect_golden(image, "buttons");
}

// --- text -----------------------------------------------------------------

TEST_F(FacePainter, FontsOpenOnTheFirstTextPaintOnly) {
    // The fonts stay open for the rest of the process, so the test can prove something only if no
    // earlier test has painted text. Run it by itself to be sure it is not skipped.
    if (view_state().fonts) GTEST_SKIP() << "this process has painted text already";
    paint("make face [size: 10x10 color: 0.0.0]", 10, 10);
    // A button whose text is none goes through the button painter without needing a font, so the
    // fonts must still be closed afterwards.
    paint_button(*new Surface(image_new(4, 4)), eval("make face [text: none]"), 4, 4,
                 ButtonState::Normal);
    EXPECT_EQ(view_state().fonts, nullptr);
    paint("make face [size: 10x10 text: \"a\"]", 10, 10);
    EXPECT_NE(view_state().fonts, nullptr);
}

// A row of faces showing one text each, for the text goldens.
std::string text_row(const std::string& faces) {
    // The 200x100 size must agree with the size the callers pass to paint. The reduce is needed
    // because the pane holds expressions, which have to be evaluated into faces first.
    return "make face [size: 200x100 color: 255.255.255 pane: reduce [" + faces + "]]";
}

TEST_F(FacePainter, TextAlignmentGolden) {
    std::string faces;
    // The two lists are walked together, so the golden shows three combinations, left with top,
    // center with middle and right with bottom, rather than all nine. The faces are 62 wide and
    // start at 2, 68 and 134.
    const char* aligns[] = {"left", "center", "right"};
    const char* valigns[] = {"top", "middle", "bottom"};
    for (int i = 0; i < 3; i++)
        faces += "make face [offset: " + std::to_string(2 + 66 * i) + "x2 size: 62x96 "
                 "color: 240.240.255 text: \"Ab\" para: make object! [origin: 2x2 margin: 2x2 wrap?: false]"
                 " font: make object! [size: 12 color: 0.0.0 align: '" + aligns[i] +
                 " valign: '" + valigns[i] + "]] ";
    expect_golden(paint(text_row(faces), 200, 100), "text-align");
}

// Four faces share one golden, each for a different part of text painting, so a change in one of
// them requires looking at the whole picture again before it is rewritten.
TEST_F(FacePainter, TextWrapTabsShadowGolden) {
    const std::string faces =
        // wraps before the last space; the long word breaks inside itself
        "make face [offset: 2x2 size: 70x60 color: 240.255.240 text: \"The quick brown fox "
        "jumpsoverthelazydog\" para: make object! [] font: make object! [size: 12]]"
        // tabs to multiples of 30 (in model widths), and a line feed
        "make face [offset: 76x2 size: 120x40 color: 255.240.240 text: \"a^-b^-c^/ab^-x\""
        " para: make object! [tabs: 30 wrap?: false] font: make object! [size: 12]]"
        // shadow 2x2 in the text colour / 4, bold, larger
        "make face [offset: 76x44 size: 120x30 color: 255.255.255 text: \"Shadow\""
        " font: make object! [size: 20 color: 0.128.255 shadow: 2x2 style: 'bold]]"
        // italic and underline, cp1252 bytes (euro sign, e acute)
        "make face [offset: 2x64 size: 120x34 color: 255.255.255 text: \"Caf^(E9) ^(80)5\""
        " font: make object! [size: 16 style: [italic underline]]]";
    expect_golden(paint(text_row(faces), 200, 100), "text-wrap-tabs-shadow");
}

TEST_F(FacePainter, TabsExpandToSpacesByTheWidthModel) {
    // "a" is 9 wide and a space 5 at size 12: the tab emits spaces up to the
    // first multiple of 40 beyond 9, seven of them; with tabs 10, one.
    const std::string font = " font: make object! [size: 12 color: 0.0.0]]";
    // The first case uses the default tab distance: 9 + 6 * 5 = 39 is still short of 40, so a
    // seventh space is emitted. In the second, 9 + 5 = 14 already passes 10. Its plain text also
    // turns wrapping off, so that tabs is the one setting in which the two faces differ.
    const struct { const char* tabbed; const char* spaced; } cases[] = {
        {"\"a^-b\"", "\"a       b\""},
        {"\"a^-b\" para: make object! [tabs: 10 wrap?: false]",
         "\"a b\" para: make object! [wrap?: false]"},
    };
    for (const auto& c : cases) {
        ImageRec* tab = paint("make face [size: 80x20 color: 255.255.255 text: " +
                              std::string(c.tabbed) + font, 80, 20);
        ImageRec* spaces = paint("make face [size: 80x20 color: 255.255.255 text: " +
                                 std::string(c.spaced) + font, 80, 20);
        // The whole buffers are compared, 80 * 20 pixels of four bytes. Equal images mean that b
        // landed in the same column and that the tab itself left no mark.
        EXPECT_EQ(std::memcmp(tab->pixels, spaces->pixels, 80 * 20 * 4), 0) << c.tabbed;
    }
}

// --- sub-faces ------------------------------------------------------------

TEST_F(FacePainter, SubFacesClipToTheirParentsGolden) {
    // The first inner face starts at canvas 5x15 and the second at 22x0, so they stick out of
    // their parent, which covers 10x5 to 40x25, on the left and on the top and right. The face at
    // 45x25 runs past the canvas. The last three are wholly outside it, hidden, or zero wide.
    expect_golden(paint("make face [size: 60x40 color: 255.255.255 pane: reduce ["
                        "  make face [offset: 10x5 size: 30x20 color: 0.0.255 pane: reduce ["
                        "    make face [offset: -5x10 size: 20x20 color: 255.0.0]"
                        "    make face [offset: 12x-5 size: 30x10 color: 0.200.0"
                        "      effect: [arrow 0.0.0 1.0]]]]"
                        "  make face [offset: 45x25 size: 40x40 color: 255.200.0]"
                        "  make face [offset: 60x0 size: 5x5 color: 0.0.0]"
                        "  make face [offset: 2x30 size: 8x8 color: 0.0.0 visible?: false]"
                        "  make face [offset: 2x30 size: 0x8 color: 0.0.0]]]",
                        60, 40),
                  "sub-face-clipping");
}

TEST_F(FacePainter, IteratedPaneGolden) {
    // The function hands back the same face each time with a new offset and colour, so each result
    // has to be painted before the next call changes it. For n = 1 to 5 the x offset n * 14 - 12
    // gives 2, 16, 30, 44 and 58, and the colour goes from 50.0.205 to 250.0.5. Returning none
    // ends the pane.
    eval("cell: make face [size: 12x12 color: 0.0.0]"
         "iter: func [face n] [if n > 5 [return none] cell/offset: as-pair n * 14 - 12 4"
         "  cell/color: to tuple! reduce [n * 50 0 255 - (n * 50)] cell]");
    expect_golden(paint("make face [size: 74x20 color: 255.255.255 pane: :iter]", 74, 20),
                  "iterated-pane");
}

TEST_F(FacePainter, IteratedPaneStopsAt600Calls) {
    // This function never returns none, so nothing but the painter's own limit on calls can end
    // the pane.
    eval("calls: 0 same-face: make face [size: 1x1 color: 0.0.0]"
         "always: func [face n] [calls: calls + 1 same-face]");
    paint("make face [size: 4x4 pane: :always]", 4, 4);
    EXPECT_EQ(eval_text("calls"), "600");
}

TEST_F(FacePainter, HandlersRunUnderTheEventTrap) {
    // The function fails on its third call, after two good faces, and paint must still return
    // normally. The redraw handler records the action and position it was given; the single entry
    // shows that it ran once.
    eval("seen: copy [] fails-at: func [f n] [if n = 3 [this-word-is-not-set] "
         "make face [size: 1x1]]"
         "watch: make face/feel [redraw: func [f a p] [append seen reduce [a p]]]");
    // Capturing has to begin before the paint, because the event error is written to stderr while
    // the pane is being walked.
    testing::internal::CaptureStderr();
    paint("make face [size: 4x4 pane: reduce [make face [size: 2x2 feel: watch] "
          "make face [size: 2x2 pane: :fails-at]]]",
          4, 4);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(eval_text("seen"), "[draw 0]");
    // (the evaluator's own not-defined diagnostic line comes first)
    const std::string line = "** Dezo event error: this-word-is-not-set \n";
    // If the captured text were shorter than the line, the subtraction below would wrap around and
    // substr would throw, so the length is asserted first.
    ASSERT_GE(err.size(), line.size()) << err;
    EXPECT_EQ(err.substr(err.size() - line.size()), line);
}

// The word top keeps the outermost face while f moves inward with each round. Face i is coloured i
// * 10 and starts at pixel (i, i). At (12, 12) the twelfth face would show 120.0.0; the pixel
// still has the 110.0.0 of the eleventh, so the last one was not painted.
TEST_F(FacePainter, DeepNestingStopsAtTheDepthLimit) {
    // faces at depth 1..12 below the canvas, each 1 pixel further in; the
    // deepest painted is at depth 11 (painted while the counter is 10)
    eval("f: make face [size: 30x30 color: 255.0.0] top: f "
         "repeat i 12 [g: make face [offset: 1x1 size: 30x30 color: to tuple! reduce [i * 10 0 0]]"
         " f/pane: g f: g]");
    ImageRec* image = paint("top", 30, 30);
    EXPECT_EQ(pixel(image, 11, 11), "110.0.0");
    EXPECT_EQ(pixel(image, 12, 12), "110.0.0");
}

// --- bad input ------------------------------------------------------------

TEST_F(FacePainter, WrongFieldTypesPaintWithDefaults) {
    // Each face with ill-typed fields paints exactly as the face with the
    // defaults those fields stand for.
    const struct {
        // Both texts are inserted into the same object of size and text. An empty same_as
        // therefore means that the wrong fields must count for nothing at all.
        const char* wrong;
        const char* same_as;
    } cases[] = {
        {"color: \"red\" effect: \"fit\" image: 3 edge: 5 feel: 7 pane: 42", ""},
        {"font: [size 12] para: 'wrap effect: [gradient 1 2 arrow-not draw 5 rotate]", ""},
        {"font: make object! [size: 12.5 name: 3 style: 7 color: 1x1 align: 3 shadow: 1"
         " valign: \"x\"] para: make object! [origin: 1 margin: none tabs: -4 wrap?: 1]",
         "font: make object! [] para: make object! []"},
        {"edge: make object! [size: 1 color: 0.0.255] effect: [gradient 0.0.0 fit]",
         "effect: [fit]"},
        {"pane: [1 2 \"three\" #[none]] feel: make object! [redraw: 3]", ""},
    };
    for (const auto& c : cases) {
        const std::string base = "make object! [size: 40x20 text: \"x y\" ";
        ImageRec* expected = paint(base + c.same_as + "]", 40, 20);
        ImageRec* image = paint(base + c.wrong + "]", 40, 20);
        int differing = 0;
        // Counting the differing bytes instead of stopping at the first shows in the failure
        // message how far the two paintings are apart.
        for (int i = 0; i < 40 * 20 * 4; i++) differing += image->pixels[i] != expected->pixels[i];
        EXPECT_EQ(differing, 0) << c.wrong;
    }
    // Sizes that are not pairs, or not positive, leave sub-faces unpainted.
    ImageRec* none = paint("make face [size: 10x10 color: 0.0.0 pane: reduce ["
                           "make face [size: 10 color: 255.0.0] make face [size: -1x5 color: 255.0.0]]]",
                           10, 10);
    EXPECT_EQ(pixel(none, 5, 5), "0.0.0");
}

TEST_F(FacePainter, PanesLeadingBackToTheirFacePaintWithinTheCap) {
    // A face that lists itself four times multiplies the work by four per level. Even with the
    // depth limit that is about 4 million faces at level 11, so a cap on the total number of
    // visited faces is needed too.
    eval("loop-face: make face [size: 50x50 color: 0.0.255]"
         "loop-face/pane: reduce [loop-face loop-face loop-face loop-face]");
    const auto start = std::chrono::steady_clock::now();
    ImageRec* image = paint("loop-face", 50, 50);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The counter is read after painting, so it must keep the total of the last paint rather than
    // be cleared at its end.
    EXPECT_LE(view_state().faces_visited, paint_face_limit);
    // The time limit is coarse on purpose: it separates a capped paint from an exploding one and
    // does not measure speed.
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(pixel(image, 25, 25), "0.0.255");

    // an iterated pane whose faces iterate the same pane: 600 calls per
    // level without the cap
    eval("nest-calls: 0 nest: func [f n] [nest-calls: nest-calls + 1 "
         "make face [size: 50x50 color: 0.255.0 pane: :nest]]");
    const auto again = std::chrono::steady_clock::now();
    ImageRec* nested = paint("make face [size: 50x50 pane: :nest]", 50, 50);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count(), 5.0);
    EXPECT_LE(view_state().faces_visited, paint_face_limit);
    // Calls to the pane function are bounded as well as painted faces. With 600 calls per level,
    // two levels alone would reach 360000.
    EXPECT_LE(std::stoll(eval_text("nest-calls")), paint_face_limit);
    EXPECT_EQ(pixel(nested, 25, 25), "0.255.0");
}

// --- the text natives -------------------------------------------------------

struct NativeCase {
    // Source that is run after setup. It may hold several expressions, and the value of the last
    // one is molded and compared with expected.
    const char* expression;
    const char* expected;
};

// p12: proportional size 12 (a 9, b 9, c 8, d 9, e 9, H 11, i 5, space 5,
// line height 14); m12: fixed pitch (7 each).
const std::string setup =
    "p12: make object! [size: 12] m12: make object! [size: 12 name: \"Courier New\"] ";

// Takes the parameter through the interface class because FacePainter already derives from Test,
// and a second Test base would make the fixture ambiguous. This way the natives get the same boot
// step as the painter tests.
class TextNatives : public FacePainter, public ::testing::WithParamInterface<NativeCase> {};

// The setup is evaluated before each case, so p12 and m12 are fresh objects and a case that
// changed them could not affect the next.
TEST_P(TextNatives, Answer) {
    eval(setup);
    EXPECT_EQ(eval_text(GetParam().expression), GetParam().expected) << GetParam().expression;
}

// A character after the first on its line counts 2 less than its model width, so "Hi" is 11 + 5 -
// 2 = 14. With a room of 50, "aaa bbb" is 23 + 3 + 21 = 47 and the following space makes 50; the
// next c would give 56, so the line breaks there and ccc makes a second line, 47x28. Eleven
// letters a break after six, at 9 + 5 * 7 = 44. Input without usable text still measures one line,
// 0x14.
INSTANTIATE_TEST_SUITE_P(
    SizeText, TextNatives,
    ::testing::Values(
        NativeCase{"size-text make object! [text: \"\"]", "0x14"},
        NativeCase{"size-text make object! [text: 12]", "0x14"},
        NativeCase{"size-text 5", "0x14"},
        NativeCase{"size-text make object! [text: \"Hi\" font: make object! [size: 12]]", "14x14"},
        NativeCase{"size-text make object! [text: \"Hi\" font: make object! "
                   "[size: 12 name: \"Courier New\"]]",
                   "12x14"},
        // size 19 uses the small table, 20 the large one: a space is 8 at both
        NativeCase{"size-text make object! [text: \"  \" font: make object! [size: 19]]", "14x22"},
        NativeCase{"size-text make object! [text: \"  \" font: make object! [size: 20]]", "14x23"},
        NativeCase{"size-text make object! [text: \"W\" font: make object! [size: 20]]", "21x23"},
        // tab to the next multiple of 40 strictly above, then b narrowed by 2
        NativeCase{"size-text make object! [text: \"a^-b\"]", "47x14"},
        NativeCase{"size-text make object! [text: \"a^-b\" para: make object! [tabs: 16]]",
                   "23x14"},
        // line ends: a final one counts a line
        NativeCase{"size-text make object! [text: \"ab^/c\"]", "16x28"},
        NativeCase{"size-text make object! [text: \"ab^/\"]", "16x28"},
        // wrapping (wrap? true, room = 50): before the last space of the line,
        // the moved word keeps its width; spaces at a break end the line
        NativeCase{"size-text make object! [text: \"aaa bbb ccc\" size: 50x10 "
                   "para: make object! [wrap?: true]]",
                   "47x28"},
        NativeCase{"size-text make object! [text: \"aaa bbb     \" size: 50x10 "
                   "para: make object! [wrap?: true]]",
                   "50x14"},
        NativeCase{"size-text make object! [text: \"aaaaaaaaaaa\" size: 50x10 "
                   "para: make object! [wrap?: true]]",
                   "44x28"},
        // room at least 16; no wrapping without wrap? true
        NativeCase{"size-text make object! [text: \"aaaa\" size: 20x10 "
                   "para: make object! [wrap?: true origin: 10x0]]",
                   "16x28"},
        NativeCase{"size-text make object! [text: \"aaa bbb ccc\" size: 50x10 "
                   "para: make object! []]",
                   "68x14"}));

// These natives use the full widths without the narrowing of size-text: the caret behind "cd" is
// at 8 + 9 = 17. Offset 13 lies within b, which spans 9 to 18, and already answers the caret after
// it. Positions left of, right of or above the text go to the nearest end, and an index of 99 is
// held to the tail. The para origin and font offset add up, 3x4 and 1x2 giving 4x6. Line numbers
// of textinfo count from 0, and 5 gives the last line.
INSTANTIATE_TEST_SUITE_P(
    CaretAndLines, TextNatives,
    ::testing::Values(
        NativeCase{"t: \"abc\" offset-to-caret make object! [text: t] 13x0", "\"c\""},
        NativeCase{"t: \"abc\" index? offset-to-caret make object! [text: t] -5x0", "1"},
        NativeCase{"t: \"abc\" index? offset-to-caret make object! [text: t] 500x0", "4"},
        NativeCase{"t: \"ab^/cd\" index? offset-to-caret make object! [text: t] 0x14", "4"},
        NativeCase{"t: \"ab^/cd\" index? offset-to-caret make object! [text: t "
                   "para: make object! [origin: 0x20]] 0x14",
                   "1"},
        NativeCase{"offset-to-caret make object! [text: 5] 0x0", "5"},
        NativeCase{"t: \"ab^/cd\" caret-to-offset make object! [text: t] skip t 3", "0x14"},
        NativeCase{"t: \"ab^/cd\" caret-to-offset make object! [text: t] 3", "18x0"},
        NativeCase{"t: \"ab^/cd\" caret-to-offset make object! [text: t] 99", "17x14"},
        NativeCase{"t: \"ab\" caret-to-offset make object! [text: t font: make object! "
                   "[offset: 1x2] para: make object! [origin: 3x4]] \"x\"",
                   "4x6"},
        NativeCase{"t: \"abc\" caret-to-offset make object! [text: t font: m12] 3", "14x0"},
        NativeCase{"caret-to-offset make object! [text: 'w] 1", "0x0"},
        NativeCase{"t: \"ab^/cde\" li: make object! [start: none] "
                   "textinfo make object! [text: t] li 1 reduce [index? li/start li/num-chars "
                   "li/offset li/size]",
                   "[4 3 0x0 26x14]"},
        NativeCase{"t: \"ab^/cde\" li: make object! [] "
                   "textinfo make object! [text: t] li 5 reduce [index? li/start li/num-chars]",
                   "[4 3]"},
        NativeCase{"t: \"ab^/cde\" li: make object! [] "
                   "textinfo make object! [text: t font: m12 para: make object! [origin: 2x3]] li 0 "
                   "reduce [index? li/start li/num-chars li/offset li/size]",
                   "[1 2 2x3 14x14]"}));

} // namespace
} // namespace tovan
