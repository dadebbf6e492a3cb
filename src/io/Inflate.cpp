// DEFLATE decoding with canonical Huffman tables: a 10-bit lookup table
// resolves short codes at once; longer codes fall back to a canonical walk.
#include "io/Inflate.h"

#include <cstring>

namespace tovan {

namespace {

constexpr int fast_bits = 10;
constexpr int max_bits = 15;

struct BitReader {
    const uint8_t* data;
    size_t length;
    size_t pos = 0;    // next byte to load
    uint64_t buffer = 0;
    int bits = 0;      // valid bits in buffer

    void refill() {
        while (bits <= 56 && pos < length) {
            buffer |= static_cast<uint64_t>(data[pos++]) << bits;
            bits += 8;
        }
    }
    // Reads n bits (n <= 32); false when the input runs out.
    bool take(int n, uint32_t* value) {
        if (bits < n) refill();
        if (bits < n) return false;
        *value = n == 0 ? 0 : static_cast<uint32_t>(buffer & ((1ull << n) - 1));
        buffer >>= n;
        bits -= n;
        return true;
    }
    void align() {
        int drop = bits % 8;
        buffer >>= drop;
        bits -= drop;
    }
};

struct Huffman {
    uint16_t count[max_bits + 1];
    uint16_t symbol[288];
    uint16_t fast[1 << fast_bits]; // symbol << 4 | length; 0 when the code is longer

    // Builds canonical codes from lengths; false when over-subscribed.
    bool build(const uint8_t* lengths, int n) {
        std::memset(count, 0, sizeof count);
        for (int s = 0; s < n; s++) count[lengths[s]]++;
        count[0] = 0;
        int left = 1;
        for (int len = 1; len <= max_bits; len++) {
            left <<= 1;
            left -= count[len];
            if (left < 0) return false;
        }
        uint16_t offsets[max_bits + 2];
        offsets[1] = 0;
        for (int len = 1; len <= max_bits; len++) offsets[len + 1] = static_cast<uint16_t>(offsets[len] + count[len]);
        for (int s = 0; s < n; s++) {
            if (lengths[s]) symbol[offsets[lengths[s]]++] = static_cast<uint16_t>(s);
        }
        std::memset(fast, 0, sizeof fast);
        int code = 0, index = 0;
        for (int len = 1; len <= fast_bits; len++) {
            for (int k = 0; k < count[len]; k++, code++, index++) {
                int rev = 0;
                for (int b = 0; b < len; b++) rev |= ((code >> b) & 1) << (len - 1 - b);
                for (int fill = rev; fill < (1 << fast_bits); fill += 1 << len) {
                    fast[fill] = static_cast<uint16_t>(symbol[index] << 4 | len);
                }
            }
            code <<= 1;
        }
        return true;
    }

    // Decodes one symbol; -1 on a bad code or the end of input.
    int decode(BitReader& in) const {
        if (in.bits < max_bits) in.refill();
        uint16_t entry = fast[in.buffer & ((1u << fast_bits) - 1)];
        if (entry && (entry & 15) <= in.bits) {
            int len = entry & 15;
            in.buffer >>= len;
            in.bits -= len;
            return entry >> 4;
        }
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= max_bits; len++) {
            uint32_t bit;
            if (!in.take(1, &bit)) return -1;
            code |= static_cast<int>(bit);
            int n = count[len];
            if (code - n < first) return symbol[index + (code - first)];
            index += n;
            first += n;
            first <<= 1;
            code <<= 1;
        }
        return -1;
    }
};

const uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t dist_base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The output grows by doubling from 1024 bytes.
struct Output {
    std::vector<uint8_t>& bytes;
    size_t used = 0;
    void reserve(size_t more) {
        if (used + more <= bytes.size()) return;
        size_t cap = bytes.empty() ? 1024 : bytes.size();
        while (cap < used + more) cap *= 2;
        bytes.resize(cap);
    }
    void put(uint8_t b) {
        reserve(1);
        bytes[used++] = b;
    }
};

bool decode_block(BitReader& in, Output& out, const Huffman& lit, const Huffman& dist) {
    while (true) {
        int sym = lit.decode(in);
        if (sym < 0) return false;
        if (sym < 256) {
            out.put(static_cast<uint8_t>(sym));
            continue;
        }
        if (sym == 256) return true;
        sym -= 257;
        if (sym >= 29) return false;
        uint32_t extra;
        if (!in.take(length_extra[sym], &extra)) return false;
        size_t len = length_base[sym] + extra;
        int dsym = dist.decode(in);
        if (dsym < 0 || dsym >= 30) return false;
        if (!in.take(dist_extra[dsym], &extra)) return false;
        size_t distance = dist_base[dsym] + extra;
        if (distance < 1 || distance > out.used) return false;
        out.reserve(len);
        uint8_t* b = out.bytes.data();
        size_t from = out.used - distance;
        for (size_t i = 0; i < len; i++) b[out.used + i] = b[from + i];
        out.used += len;
    }
}

bool fixed_tables(Huffman& lit, Huffman& dist) {
    uint8_t lengths[288];
    for (int s = 0; s < 144; s++) lengths[s] = 8;
    for (int s = 144; s < 256; s++) lengths[s] = 9;
    for (int s = 256; s < 280; s++) lengths[s] = 7;
    for (int s = 280; s < 288; s++) lengths[s] = 8;
    if (!lit.build(lengths, 288)) return false;
    for (int s = 0; s < 30; s++) lengths[s] = 5;
    return dist.build(lengths, 30);
}

bool dynamic_tables(BitReader& in, Huffman& lit, Huffman& dist) {
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint32_t hlit, hdist, hclen;
    if (!in.take(5, &hlit) || !in.take(5, &hdist) || !in.take(4, &hclen)) return false;
    int nlit = static_cast<int>(hlit) + 257, ndist = static_cast<int>(hdist) + 1, ncode = static_cast<int>(hclen) + 4;
    uint8_t lengths[320] = {};
    for (int i = 0; i < ncode; i++) {
        uint32_t v;
        if (!in.take(3, &v)) return false;
        lengths[order[i]] = static_cast<uint8_t>(v);
    }
    Huffman code_lengths;
    if (!code_lengths.build(lengths, 19)) return false;
    std::memset(lengths, 0, sizeof lengths);
    int total = nlit + ndist;
    int i = 0;
    while (i < total) {
        int sym = code_lengths.decode(in);
        if (sym < 0) return false;
        if (sym < 16) {
            lengths[i++] = static_cast<uint8_t>(sym);
            continue;
        }
        uint32_t extra;
        uint8_t value = 0;
        int repeat;
        if (sym == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            if (!in.take(2, &extra)) return false;
            repeat = 3 + static_cast<int>(extra);
        } else if (sym == 17) {
            if (!in.take(3, &extra)) return false;
            repeat = 3 + static_cast<int>(extra);
        } else {
            if (!in.take(7, &extra)) return false;
            repeat = 11 + static_cast<int>(extra);
        }
        while (repeat-- > 0 && i < total) lengths[i++] = value;
    }
    return lit.build(lengths, nlit) && dist.build(lengths + nlit, ndist);
}

} // namespace

bool inflate_zlib(const uint8_t* data, size_t length, std::vector<uint8_t>* result) {
    if (length < 2 || data[0] != 0x78) return false;
    BitReader in{data + 2, length - 2};
    std::vector<uint8_t> bytes;
    Output out{bytes};
    Huffman lit, dist;
    while (true) {
        uint32_t final_block, type;
        if (!in.take(1, &final_block) || !in.take(2, &type)) return false;
        if (type == 0) {
            in.align();
            uint32_t len, nlen;
            if (!in.take(16, &len) || !in.take(16, &nlen)) return false;
            if ((len ^ 0xFFFF) != nlen) return false;
            out.reserve(len);
            for (uint32_t i = 0; i < len; i++) {
                uint32_t byte;
                if (!in.take(8, &byte)) return false;
                out.bytes[out.used++] = static_cast<uint8_t>(byte);
            }
        } else if (type == 1) {
            if (!fixed_tables(lit, dist) || !decode_block(in, out, lit, dist)) return false;
        } else if (type == 2) {
            if (!dynamic_tables(in, lit, dist) || !decode_block(in, out, lit, dist)) return false;
        } else {
            return false;
        }
        if (final_block) break;
    }
    bytes.resize(out.used);
    *result = std::move(bytes);
    return true;
}

} // namespace tovan
