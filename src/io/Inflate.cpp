// DEFLATE decoding with canonical Huffman tables: a 10-bit lookup table
// resolves short codes at once; longer codes fall back to a canonical walk.
#include "io/Inflate.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace tovan {

namespace {

// Decodes a zlib stream block by block: inflate_zlib reads each block header from one BitReader,
// fills two Huffman tables when the block is compressed, and lets decode_block turn symbols into
// literal bytes and back-references. Output goes through one InflateWriter into a local
// InflateOutput. Reader and writer carry over from block to block, so a back-reference can reach
// bytes of an earlier block. The caller's output is replaced only after the final block, so a
// failure leaves it as it was.
constexpr int fast_bits = 10;
constexpr int max_bits = 15;

// Bits are consumed from the low end of `buffer` and new bytes enter above the valid ones. Bits
// above `bits` stay zero, which lets Huffman::decode index its table even when little input is
// left.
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
        // After a refill there are at least 57 valid bits unless the input has ended, so a
        // shortage here means the end of the data. A failed take consumes nothing.
        if (bits < n) refill();
        if (bits < n) return false;
        *value = n == 0 ? 0 : static_cast<uint32_t>(buffer & ((1ull << n) - 1));
        buffer >>= n;
        bits -= n;
        return true;
    }
    void align() {
        // Whole bytes are loaded, so `bits % 8` is what remains of the byte being read: with 61
        // valid bits, 5 are dropped and 7 whole bytes stay buffered.
        int drop = bits % 8;
        buffer >>= drop;
        bits -= drop;
    }
};

// `count` and `symbol` describe the code fully: codes per length, and symbols sorted by length and
// then by value. `fast` is a shortcut derived from them. The arrays start uninitialised, so build
// must succeed before decode is called.
struct Huffman {
    uint16_t count[max_bits + 1];
    uint16_t symbol[288];
    uint16_t fast[1 << fast_bits]; // symbol << 4 | length; 0 when the code is longer

    // Builds canonical codes from lengths; false when over-subscribed.
    bool build(const uint8_t* lengths, int n) {
        std::memset(count, 0, sizeof count);
        for (int s = 0; s < n; s++) count[lengths[s]]++;
        count[0] = 0;
        // `left` is the number of unassigned codes at the current length. Three codes of length 1
        // give 2 - 3 = -1 and fail. A set that leaves codes unused is accepted; decode returns -1
        // when it meets one of those.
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
                // Codes are numbered from their first bit down, but the reader delivers the first
                // bit lowest, so the index is the reversed code. Every slot whose low `len` bits
                // match gets the entry: for lengths 1, 2, 2 the second symbol has code 10,
                // reversed 01, and fills slots 1, 5, 9 and so on.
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
        // Near the end of input the index is padded with zeros and may match a code longer than
        // the bits left; the length check sends that case to the walk below, which then fails in
        // take.
        if (entry && (entry & 15) <= in.bits) {
            int len = entry & 15;
            in.buffer >>= len;
            in.bits -= len;
            return entry >> 4;
        }
        // `first` is the first code of the current length and `index` its place in `symbol`. With
        // lengths 1, 2, 2 and bits 1, 1: at length 1 the code 1 is past the single code 0, so
        // `first` becomes 2 and `index` 1; at length 2 the code 3 gives symbol[1 + (3 - 2)], the
        // third symbol.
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

} // namespace

// Appends to an InflateOutput: the buffer starts at the hint (or 1024 bytes),
// doubles when full and never passes the limit.
struct InflateWriter {
    InflateOutput& out;
    size_t limit;
    bool too_large = false;

    // Room for `more` bytes; false (and too_large) beyond the limit.
    bool reserve(size_t more) {
        if (more <= out.m_capacity - out.m_size) return true;
        // Written as a subtraction so that size plus `more` cannot overflow before it is compared
        // with the limit.
        if (more > limit || out.m_size > limit - more) {
            too_large = true;
            return false;
        }
        size_t needed = out.m_size + more;
        size_t cap = out.m_capacity ? out.m_capacity : 1024;
        while (cap < needed) cap = cap > SIZE_MAX / 2 ? needed : cap * 2;
        // Still enough room, since `needed` was found to be within the limit above.
        if (cap > limit) cap = limit;
        void* grown = std::realloc(out.m_data, cap);
        if (!grown) {
            // A failed allocation is reported like an exceeded limit. The old buffer remains valid
            // and owned by `out`.
            too_large = true;
            return false;
        }
        out.m_data = static_cast<uint8_t*>(grown);
        out.m_capacity = cap;
        return true;
    }
    bool put(uint8_t b) {
        if (!reserve(1)) return false;
        out.m_data[out.m_size++] = b;
        return true;
    }
    // Copies `len` bytes from `distance` back; the runs may overlap.
    bool repeat(size_t distance, size_t len) {
        if (!reserve(len)) return false;
        // Taken after reserve, which may move the buffer. The distance must lie between 1 and the
        // bytes already produced; decode_block checks that.
        uint8_t* to = out.m_data + out.m_size;
        const uint8_t* from = to - distance;
        if (distance == 1) {
            std::memset(to, *from, len);
        } else {
            while (len > 0) {
                // `from` stays put while `to` advances by whole distances, so the pattern keeps
                // its phase and no memcpy overlaps. Distance 3 and length 8 copy 3, 3 and 2 bytes.
                size_t chunk = len < distance ? len : distance;
                std::memcpy(to, from, chunk);
                to += chunk;
                len -= chunk;
                out.m_size += chunk;
            }
            return true;
        }
        out.m_size += len;
        return true;
    }
};

namespace {

bool decode_block(BitReader& in, InflateWriter& out, const Huffman& lit, const Huffman& dist) {
    while (true) {
        int sym = lit.decode(in);
        if (sym < 0) return false;
        if (sym < 256) {
            if (!out.put(static_cast<uint8_t>(sym))) return false;
            continue;
        }
        if (sym == 256) return true;
        // Symbols from 257 up select a length: 265 gives index 8, base 11 and one extra bit, so 11
        // or 12 bytes. The length's extra bits, the distance symbol and its extra bits must be
        // read in this order.
        sym -= 257;
        if (sym >= 29) return false;
        uint32_t extra;
        if (!in.take(length_extra[sym], &extra)) return false;
        size_t len = length_base[sym] + extra;
        int dsym = dist.decode(in);
        // A dynamic table can define up to 32 distance symbols, but the base and extra tables have
        // only 30 entries.
        if (dsym < 0 || dsym >= 30) return false;
        if (!in.take(dist_extra[dsym], &extra)) return false;
        size_t distance = dist_base[dsym] + extra;
        if (distance < 1 || distance > out.out.size()) return false;
        if (!out.repeat(distance, len)) return false;
    }
}

bool fixed_tables(Huffman& lit, Huffman& dist) {
    uint8_t lengths[288];
    for (int s = 0; s < 144; s++) lengths[s] = 8;
    for (int s = 144; s < 256; s++) lengths[s] = 9;
    for (int s = 256; s < 280; s++) lengths[s] = 7;
    for (int s = 280; s < 288; s++) lengths[s] = 8;
    if (!lit.build(lengths, 288)) return false;
    // The array can be reused because build keeps no reference to it. Two of the 32 five-bit
    // patterns stay unassigned, and decode rejects them.
    for (int s = 0; s < 30; s++) lengths[s] = 5;
    return dist.build(lengths, 30);
}

bool dynamic_tables(BitReader& in, Huffman& lit, Huffman& dist) {
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint32_t hlit, hdist, hclen;
    if (!in.take(5, &hlit) || !in.take(5, &hdist) || !in.take(4, &hclen)) return false;
    int nlit = static_cast<int>(hlit) + 257, ndist = static_cast<int>(hdist) + 1, ncode = static_cast<int>(hclen) + 4;
    // Holds the largest case, 288 literal/length plus 32 distance lengths. It first serves for the
    // 19 code-length lengths, where entries not sent stay 0, meaning unused.
    uint8_t lengths[320] = {};
    for (int i = 0; i < ncode; i++) {
        uint32_t v;
        if (!in.take(3, &v)) return false;
        lengths[order[i]] = static_cast<uint8_t>(v);
    }
    Huffman code_lengths;
    if (!code_lengths.build(lengths, 19)) return false;
    std::memset(lengths, 0, sizeof lengths);
    // Both tables' lengths form one sequence, so a repeat may run from the literal lengths into
    // the distance lengths; they are split only at the end.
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
            // Symbol 16 repeats the previous length, and at the start there is none.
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

InflateResult inflate_zlib(const uint8_t* data, size_t length, InflateOutput* result, size_t limit,
                           size_t size_hint) {
    if (length < 2 || data[0] != 0x78) return InflateResult::Malformed;
    BitReader in{data + 2, length - 2};
    InflateOutput bytes;
    InflateWriter out{bytes, limit};
    // The hint is cut to the limit, so a hint that is too big does not itself cause a failure;
    // only a failed allocation does.
    if (size_hint > 0 && !out.reserve(size_hint < limit ? size_hint : limit)) return InflateResult::TooLarge;
    // Writer and decoder both report a plain false; the writer's flag tells which result it stands
    // for.
    auto failed = [&] { return out.too_large ? InflateResult::TooLarge : InflateResult::Malformed; };
    Huffman lit, dist;
    while (true) {
        uint32_t final_block, type;
        if (!in.take(1, &final_block) || !in.take(2, &type)) return InflateResult::Malformed;
        if (type == 0) {
            // A stored block's length fields begin on a byte boundary. Its data is read through
            // take because some of it may already sit in the bit buffer.
            in.align();
            uint32_t len, nlen;
            if (!in.take(16, &len) || !in.take(16, &nlen)) return InflateResult::Malformed;
            // The second field must be the complement of the first: length 5 goes with 0xFFFA.
            if ((len ^ 0xFFFF) != nlen) return InflateResult::Malformed;
            for (uint32_t i = 0; i < len; i++) {
                uint32_t byte;
                if (!in.take(8, &byte)) return InflateResult::Malformed;
                if (!out.put(static_cast<uint8_t>(byte))) return failed();
            }
        } else if (type == 1) {
            if (!fixed_tables(lit, dist)) return InflateResult::Malformed;
            if (!decode_block(in, out, lit, dist)) return failed();
        } else if (type == 2) {
            if (!dynamic_tables(in, lit, dist)) return InflateResult::Malformed;
            if (!decode_block(in, out, lit, dist)) return failed();
        } else {
            return InflateResult::Malformed;
        }
        if (final_block) break;
    }
    // The caller's former buffer moves into `bytes` and is freed on return.
    result->swap(bytes);
    return InflateResult::Ok;
}

} // namespace tovan
