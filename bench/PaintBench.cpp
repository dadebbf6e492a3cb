// Paint benchmark: one 800x600 window face of 200 sub-faces (buttons, text
// faces that wrap, an image, a draw block) painted with a warm glyph cache.
// Prints the median and the slowest of the timed paints in milliseconds.
// Usage: tovan-paint-bench [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boot/Boot.h"
#include "core/Series.h"
#include "eval/Eval.h"
#include "gfx/Image.h"
#include "platform/Memory.h"
#include "text/Scanner.h"
#include "view/FaceFields.h"
#include "view/FacePainter.h"

using namespace tovan;

namespace {

Cell eval(const std::string& source) {
    Cell block = load_block(source.data(), source.size());
    Cell out;
    do_block(out, block);
    return out;
}

const char* window_source = R"(
photo: make image! [160x120 30.90.160]
repeat i 160 [poke photo i * 97 255.255.0]
buttons: copy []
texts: copy []
repeat i 60 [
    append buttons make object! [
        offset: as-pair 10 + (i - 1 // 6 * 130) (to integer! i - 1 / 6) * 30 + 10
        size: 120x24 text: join "Button " i color: 212.208.200
        font: make object! [size: 12 color: 0.0.0]
    ]
]
repeat i 138 [
    append texts make face [
        offset: as-pair 10 + (i - 1 // 6 * 130) (to integer! i - 1 / 6) * 12 + 310
        size: 124x40 color: 250.250.240
        edge: make object! [size: 1x1 color: 90.90.90]
        text: "A face with enough words in it to wrap over several lines of text"
        font: make object! [size: 11 color: 20.20.60 align: 'left]
        para: make object! [origin: 2x2 margin: 2x2 wrap?: true]
    ]
]
win: make face [
    size: 800x600 color: none
    effect: [gradient 220.225.235 170.180.200]
    pane: append copy texts reduce [
        make face [offset: 600x320 size: 180x130 image: photo color: none]
        make face [offset: 600x460 size: 180x120 color: none
            effect: [draw [pen 0.0.0 fill-pen 200.60.60 circle 90x60 50 line 0x0 180x120]]]
    ]
]
)";

} // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    boot();
    eval(window_source);
    const Cell window = eval("win");
    const Cell buttons = eval("buttons");
    ImageRec* image = image_new(800, 600);

    // Buttons are children of the window painted by their owner; their
    // places are read once, as a window keeps them.
    std::vector<Cell, GcAllocator<Cell>> button_faces; // collected faces
    std::vector<std::pair<int64_t, int64_t>> places;
    for (int64_t i = 0; i < buttons.series->length; i++) {
        const Cell b = *buttons.series->at(i);
        int64_t x = 0, y = 0;
        field_pair(b, face_words().offset, &x, &y);
        button_faces.push_back(b);
        places.push_back({x, y});
    }
    auto frame = [&] {
        Surface surface(image);
        paint_canvas(surface, window, FaceKind::Canvas, 800, 600, nullptr);
        for (size_t i = 0; i < places.size(); i++) {
            surface.save();
            surface.translate(places[i].first, places[i].second);
            paint_button(surface, button_faces[i], 120, 24, ButtonState::Normal);
            surface.restore();
        }
    };
    frame(); // warms the glyph cache and opens the fonts
    std::vector<double> times;
    for (int r = 0; r < repetitions; r++) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    std::printf("paint 800x600, 200 faces: median %.2f ms, slowest %.2f ms over %d paints\n",
                times[times.size() / 2], times.back(), repetitions);
    if (argc > 2) write_png(argv[2], image);
    return 0;
}
