// The scanner: source text to values. It never raises, never reads past the
// end of its input, and turns anything it does not recognise into words.
#pragma once

#include <cstddef>

#include "core/Cell.h"

namespace tovan {

// Reads one value at `*cursor` (which must lie within [start, end]) and
// advances the cursor past it. At the end of the text or on a `)` or `]`
// (consumed) the result is unset.
Cell scan_value(const char*& cursor, const char* end);

struct LoadResult {
    Cell block;      // the loaded values, line-end flag set
    Cell header;     // the header block, or none when the text had none
    bool has_header;
};

// Loads a whole text (the first `length` bytes; a NUL ends it early) into a
// block and applies the header rule.
LoadResult load_text(const char* text, size_t length);
Cell load_block(const char* text, size_t length);

// True when the text leaves a block, paren, braced string or quoted string
// open at its end, so more lines are needed to finish it (the console on a
// terminal reads on).
bool text_left_open(const char* text, size_t length);

} // namespace tovan
