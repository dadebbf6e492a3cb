// A DEFLATE decoder for zlib streams (RFC 1950/1951). It checks every read
// against its input and every back-reference against its output, so hostile
// data can only make it fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovan {

// Inflates a zlib stream; false on malformed data. The Adler-32 check and
// anything after the final block are not read.
bool inflate_zlib(const uint8_t* data, size_t length, std::vector<uint8_t>* out);

} // namespace tovan
