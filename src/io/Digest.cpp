// MD5 and SHA-1 over 64-byte blocks (one pass, the tail padded with 0x80,
// zeros and the bit length), and HMAC built on either.
#include "io/Digest.h"

#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace tovan {

namespace {

// Condenses a message into a 16-byte MD5 or 20-byte SHA-1 digest and builds keyed digests from
// them. The digest functions hold the running words in a local array, and for_each_block feeds
// them the message and its padding in order, each block function adding its result into those
// words. SHA-1 chooses between a portable and a processor-specific block function that share this
// contract. The HMAC runs the chosen digest over a padded key and message, then again over that
// result. Between calls, only the answer of the processor test is kept.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Runs `block` over every 64-byte block of the message plus its padding.
template <class Block>
void for_each_block(const uint8_t* data, size_t length, bool big_endian_length, Block block) {
    size_t full = length / 64;
    for (size_t i = 0; i < full; i++) block(data + i * 64);
    // Zeroed up front, so the gap between the 0x80 marker and the length needs no separate fill.
    uint8_t tail[128] = {};
    size_t rest = length - full * 64;
    std::memcpy(tail, data + full * 64, rest);
    tail[rest] = 0x80;
    // The marker and the 8-byte length must fit after the leftover bytes. With 55 left over, one
    // block is exactly enough; with 56, a second is needed.
    size_t tail_size = rest + 1 + 8 <= 64 ? 64 : 128;
    uint64_t bits = static_cast<uint64_t>(length) * 8;
    for (int i = 0; i < 8; i++) {
        // MD5 wants the bit count lowest byte first, SHA-1 highest first. For a 3-byte message the
        // count is 24, which lands in byte 56 or byte 63 of the block.
        int shift = big_endian_length ? (7 - i) * 8 : i * 8;
        tail[tail_size - 8 + i] = static_cast<uint8_t>(bits >> shift);
    }
    block(tail);
    if (tail_size == 128) block(tail + 64);
}

// One constant per step, indexed by the step number; the order matters as much as the values.
const uint32_t md5_k[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

} // namespace

// One MD5 block: four rounds of sixteen steps, written out so the
// message indexes and shift counts are constants.
static void md5_block(uint32_t h[4], const uint8_t* p) {
    uint32_t w[16];
    // Copying also avoids reading words through a pointer that may not be aligned.
    std::memcpy(w, p, 64); // little-endian words, as the host stores them
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
// Each step changes only its first register. The callers rotate the register names instead of
// moving values, so four steps bring the names back to where they began.
#define TOVAN_MD5_STEP(f, a, b, c, d, k, s, i) a = b + rotl(a + (f) + md5_k[i] + w[k], s)
    for (int i = 0; i < 16; i += 4) {
        TOVAN_MD5_STEP((b & c) | (~b & d), a, b, c, d, i, 7, i);
        TOVAN_MD5_STEP((a & b) | (~a & c), d, a, b, c, i + 1, 12, i + 1);
        TOVAN_MD5_STEP((d & a) | (~d & b), c, d, a, b, i + 2, 17, i + 2);
        TOVAN_MD5_STEP((c & d) | (~c & a), b, c, d, a, i + 3, 22, i + 3);
    }
    for (int i = 16; i < 32; i += 4) {
        // Round two visits the message words in strides of five: steps 16 to 19 use words 1, 6, 11
        // and 0.
        TOVAN_MD5_STEP((b & d) | (c & ~d), a, b, c, d, (5 * i + 1) % 16, 5, i);
        TOVAN_MD5_STEP((a & c) | (b & ~c), d, a, b, c, (5 * (i + 1) + 1) % 16, 9, i + 1);
        TOVAN_MD5_STEP((d & b) | (a & ~b), c, d, a, b, (5 * (i + 2) + 1) % 16, 14, i + 2);
        TOVAN_MD5_STEP((c & a) | (d & ~a), b, c, d, a, (5 * (i + 3) + 1) % 16, 20, i + 3);
    }
    for (int i = 32; i < 48; i += 4) {
        // Strides of three from word 5: steps 32 to 35 use words 5, 8, 11 and 14.
        TOVAN_MD5_STEP(b ^ c ^ d, a, b, c, d, (3 * i + 5) % 16, 4, i);
        TOVAN_MD5_STEP(a ^ b ^ c, d, a, b, c, (3 * (i + 1) + 5) % 16, 11, i + 1);
        TOVAN_MD5_STEP(d ^ a ^ b, c, d, a, b, (3 * (i + 2) + 5) % 16, 16, i + 2);
        TOVAN_MD5_STEP(c ^ d ^ a, b, c, d, a, (3 * (i + 3) + 5) % 16, 23, i + 3);
    }
    for (int i = 48; i < 64; i += 4) {
        // Strides of seven from word 0: steps 48 to 51 use words 0, 7, 14 and 5.
        TOVAN_MD5_STEP(c ^ (b | ~d), a, b, c, d, (7 * i) % 16, 6, i);
        TOVAN_MD5_STEP(b ^ (a | ~c), d, a, b, c, (7 * (i + 1)) % 16, 10, i + 1);
        TOVAN_MD5_STEP(a ^ (d | ~b), c, d, a, b, (7 * (i + 2)) % 16, 15, i + 2);
        TOVAN_MD5_STEP(d ^ (c | ~a), b, c, d, a, (7 * (i + 3)) % 16, 21, i + 3);
    }
#undef TOVAN_MD5_STEP
    // The block's starting words are added back in, so h must stay untouched until this point.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
}

void md5_digest(const uint8_t* data, size_t length, uint8_t out[16]) {
    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    for_each_block(data, length, false, [&](const uint8_t* p) { md5_block(h, p); });
    for (int i = 0; i < 4; i++) {
        // Each word goes out lowest byte first, the reverse of SHA-1 below.
        for (int k = 0; k < 4; k++) out[i * 4 + k] = static_cast<uint8_t>(h[i] >> (k * 8));
    }
}

namespace {

void sha1_block_portable(uint32_t h[5], const uint8_t* p) {
    uint32_t w[80];
    for (int i = 0; i < 16; i++) {
        // Building the words by shifts gives big-endian values whatever the host's byte order or
        // the alignment of p.
        w[i] = static_cast<uint32_t>(p[i * 4]) << 24 | static_cast<uint32_t>(p[i * 4 + 1]) << 16 |
               static_cast<uint32_t>(p[i * 4 + 2]) << 8 | static_cast<uint32_t>(p[i * 4 + 3]);
    }
    // Each word depends on earlier ones, so this must run upwards; w[16] comes from w[13], w[8],
    // w[2] and w[0].
    for (int i = 16; i < 80; i++) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    auto step = [&](uint32_t f, uint32_t k, uint32_t wi) {
        // The new value is computed before the shift along, and each register is overwritten only
        // after its old value has moved on. Reordering these lines would lose a value.
        uint32_t t = rotl(a, 5) + f + e + k + wi;
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    };
    for (int i = 0; i < 20; i++) step((b & c) | (~b & d), 0x5A827999, w[i]);
    for (int i = 20; i < 40; i++) step(b ^ c ^ d, 0x6ED9EBA1, w[i]);
    for (int i = 40; i < 60; i++) step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, w[i]);
    for (int i = 60; i < 80; i++) step(b ^ c ^ d, 0xCA62C1D6, w[i]);
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

#if defined(__x86_64__)
// The processor's SHA-1 instructions: four rounds per instruction, with the
// message schedule computed alongside in four rotating registers.
__attribute__((target("sha,sse4.1,ssse3"))) void sha1_block_accelerated(uint32_t h[5], const uint8_t* p) {
    // Reverses all 16 bytes, which makes the words big-endian and puts the earliest one in the top
    // lane, where the SHA instructions expect it.
    const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // The shuffle reverses the four words to put h[0] in the top lane; the same shuffle undoes it
    // when storing.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);
    const __m128i abcd_save = abcd;
    const __m128i e0_save = e0;
    __m128i e1;
    __m128i msg[4];
// Here k counts groups of four rounds. The register named by into keeps abcd from before the
// group, from which the next group derives its e value; group 0 adds directly because e is already
// known. The k / 5 operand must be a compile-time constant and selects the function and constant
// for each run of 20 rounds. The range tests prepare only schedule words that a later group will
// use.
#define TOVAN_SHA1_ROUNDS(k, into, from)                                                    \
    do {                                                                                   \
        if ((k) < 4) {                                                                     \
            msg[(k)] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * (k))), mask); \
        }                                                                                  \
        if ((k) == 0) {                                                                    \
            from = _mm_add_epi32(from, msg[0]);                                            \
        } else {                                                                           \
            from = _mm_sha1nexte_epu32(from, msg[(k) % 4]);                                \
        }                                                                                  \
        into = abcd;                                                                       \
        if ((k) >= 3 && (k) <= 18) msg[((k) + 1) % 4] = _mm_sha1msg2_epu32(msg[((k) + 1) % 4], msg[(k) % 4]); \
        abcd = _mm_sha1rnds4_epu32(abcd, from, (k) / 5);                                   \
        if ((k) >= 1 && (k) <= 16) msg[((k) + 3) % 4] = _mm_sha1msg1_epu32(msg[((k) + 3) % 4], msg[(k) % 4]); \
        if ((k) >= 2 && (k) <= 17) msg[((k) + 2) % 4] = _mm_xor_si128(msg[((k) + 2) % 4], msg[(k) % 4]); \
    } while (0)
    // Twenty groups make 80 rounds. The two e registers must swap roles on each line, since one
    // group's into is the next one's from.
    TOVAN_SHA1_ROUNDS(0, e1, e0);
    TOVAN_SHA1_ROUNDS(1, e0, e1);
    TOVAN_SHA1_ROUNDS(2, e1, e0);
    TOVAN_SHA1_ROUNDS(3, e0, e1);
    TOVAN_SHA1_ROUNDS(4, e1, e0);
    TOVAN_SHA1_ROUNDS(5, e0, e1);
    TOVAN_SHA1_ROUNDS(6, e1, e0);
    TOVAN_SHA1_ROUNDS(7, e0, e1);
    TOVAN_SHA1_ROUNDS(8, e1, e0);
    TOVAN_SHA1_ROUNDS(9, e0, e1);
    TOVAN_SHA1_ROUNDS(10, e1, e0);
    TOVAN_SHA1_ROUNDS(11, e0, e1);
    TOVAN_SHA1_ROUNDS(12, e1, e0);
    TOVAN_SHA1_ROUNDS(13, e0, e1);
    TOVAN_SHA1_ROUNDS(14, e1, e0);
    TOVAN_SHA1_ROUNDS(15, e0, e1);
    TOVAN_SHA1_ROUNDS(16, e1, e0);
    TOVAN_SHA1_ROUNDS(17, e0, e1);
    TOVAN_SHA1_ROUNDS(18, e1, e0);
    TOVAN_SHA1_ROUNDS(19, e0, e1);
#undef TOVAN_SHA1_ROUNDS
    // After the last group e0 holds the state from four rounds earlier; this rotates its top word
    // into the final e and adds the starting e.
    e0 = _mm_sha1nexte_epu32(e0, e0_save);
    abcd = _mm_add_epi32(abcd, abcd_save);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
    h[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

bool has_sha_instructions() {
    // Evaluated once, on the first call. The block function also uses SSSE3 and SSE4.1
    // instructions, so the SHA bit alone is not enough.
    static const bool present = [] {
        unsigned a, b, c, d;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        bool sha = (b >> 29) & 1;
        if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
        bool sse41 = (c >> 19) & 1;
        bool ssse3 = (c >> 9) & 1;
        return sha && sse41 && ssse3;
    }();
    return present;
}
#endif

} // namespace

void sha1_digest(const uint8_t* data, size_t length, uint8_t out[20]) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
#if defined(__x86_64__)
    if (has_sha_instructions()) {
        for_each_block(data, length, true, [&](const uint8_t* p) { sha1_block_accelerated(h, p); });
    } else
#endif
    {
        // Runs as the else branch on x86-64 and unconditionally on other processors, where the
        // test above is compiled out.
        for_each_block(data, length, true, [&](const uint8_t* p) { sha1_block_portable(h, p); });
    }
    for (int i = 0; i < 5; i++) {
        for (int k = 0; k < 4; k++) out[i * 4 + k] = static_cast<uint8_t>(h[i] >> (24 - k * 8));
    }
}

size_t hmac_digest(DigestKind kind, const uint8_t* key, size_t key_length, const uint8_t* message,
                   size_t message_length, uint8_t out[20]) {
    const size_t size = kind == DigestKind::Md5 ? 16 : 20;
    auto digest = [&](const uint8_t* d, size_t n, uint8_t* o) {
        if (kind == DigestKind::Md5) md5_digest(d, n, o);
        else sha1_digest(d, n, o);
    };
    uint8_t block[64] = {};
    // A key over 64 bytes is replaced by its digest; a shorter one, or one of exactly 64, is used
    // as it is. The rest of the block stays zero, and an empty key leaves it all zero.
    if (key_length > 64) {
        digest(key, key_length, block);
    } else if (key_length > 0) {
        std::memcpy(block, key, key_length);
    }
    // The digest functions take one contiguous buffer, so the message is copied behind the padded
    // key, at the cost of memory equal to its length plus 64.
    std::vector<uint8_t> inner(64 + message_length);
    for (int i = 0; i < 64; i++) inner[i] = block[i] ^ 0x36;
    if (message_length) std::memcpy(inner.data() + 64, message, message_length);
    uint8_t inner_digest[20];
    digest(inner.data(), inner.size(), inner_digest);
    uint8_t outer[64 + 20];
    for (int i = 0; i < 64; i++) outer[i] = block[i] ^ 0x5C;
    std::memcpy(outer + 64, inner_digest, size);
    // MD5 hashes 80 bytes here and SHA-1 84, and only the first 16 or 20 bytes of out are written.
    digest(outer, 64 + size, out);
    return size;
}

} // namespace tovan
