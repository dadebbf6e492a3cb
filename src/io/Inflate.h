// A DEFLATE decoder for zlib streams (RFC 1950/1951). It checks every read
// against its input and every back-reference against its output, so hostile
// data can only make it fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace tovan {

// The inflated bytes, in a buffer that grows in place where the host can
// (a doubling copy would briefly need half as much again).
class InflateOutput {
public:
    InflateOutput() = default;
    InflateOutput(const InflateOutput&) = delete;
    InflateOutput& operator=(const InflateOutput&) = delete;
    ~InflateOutput() { std::free(m_data); }

    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    void swap(InflateOutput& other) {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    friend struct InflateWriter;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;     // bytes produced
    size_t m_capacity = 0; // bytes allocated
};

enum class InflateResult { Ok, Malformed, TooLarge };

// Inflates a zlib stream: Malformed on bad data, TooLarge as soon as the
// output would pass `limit` bytes (nothing beyond the limit is ever
// allocated). `size_hint` sizes the first buffer when the caller knows the
// probable size. The Adler-32 check and anything after the final block are
// not read.
InflateResult inflate_zlib(const uint8_t* data, size_t length, InflateOutput* out, size_t limit = SIZE_MAX,
                           size_t size_hint = 0);

} // namespace tovan
