// The character-width model faces are measured with, whatever fonts the
// machine has, and the natives built on it: size-text, textinfo,
// caret-to-offset and offset-to-caret. The painter wraps and aligns text
// with the same model.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Cell.h"
#include "natives/Native.h"

namespace tovan {

struct TextModel {
    int64_t size = 12;   // font size in pixels
    bool fixed = false;  // fixed pitch: every character the same width

    // Width of one character.
    int64_t width(uint8_t c) const;
    // Width of a run: the first character in full, each further one 2
    // pixels narrower (never below 0); 0 for an empty run.
    int64_t run_width(const char* text, size_t length) const;
    // Sum of the full widths.
    int64_t full_width(const char* text, size_t length) const;
    int64_t line_height() const;
};

// The model of a face: font/size when a positive integer (else 12), fixed
// pitch when font/name mentions courier, fixed or mono in any case.
TextModel text_model(const Cell& face);

NativeGroup text_metric_natives();

} // namespace tovan
