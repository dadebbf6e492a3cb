// MD5 and SHA-1 over 64-byte blocks (one pass, the tail padded with 0x80,
// zeros and the bit length), and HMAC built on either.
#include "io/Digest.h"

#include <cstring>
#include <vector>

namespace tovan {

namespace {

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Runs `block` over every 64-byte block of the message plus its padding.
template <class Block>
void for_each_block(const uint8_t* data, size_t length, bool big_endian_length, Block block) {
    size_t full = length / 64;
    for (size_t i = 0; i < full; i++) block(data + i * 64);
    uint8_t tail[128] = {};
    size_t rest = length - full * 64;
    std::memcpy(tail, data + full * 64, rest);
    tail[rest] = 0x80;
    size_t tail_size = rest + 1 + 8 <= 64 ? 64 : 128;
    uint64_t bits = static_cast<uint64_t>(length) * 8;
    for (int i = 0; i < 8; i++) {
        int shift = big_endian_length ? (7 - i) * 8 : i * 8;
        tail[tail_size - 8 + i] = static_cast<uint8_t>(bits >> shift);
    }
    block(tail);
    if (tail_size == 128) block(tail + 64);
}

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
const int md5_r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

} // namespace

void md5_digest(const uint8_t* data, size_t length, uint8_t out[16]) {
    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    for_each_block(data, length, false, [&](const uint8_t* p) {
        uint32_t w[16];
        for (int i = 0; i < 16; i++) {
            w[i] = static_cast<uint32_t>(p[i * 4]) | static_cast<uint32_t>(p[i * 4 + 1]) << 8 |
                   static_cast<uint32_t>(p[i * 4 + 2]) << 16 | static_cast<uint32_t>(p[i * 4 + 3]) << 24;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        for (int i = 0; i < 64; i++) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            uint32_t t = d;
            d = c;
            c = b;
            b = b + rotl(a + f + md5_k[i] + w[g], md5_r[i]);
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
    });
    for (int i = 0; i < 4; i++) {
        for (int k = 0; k < 4; k++) out[i * 4 + k] = static_cast<uint8_t>(h[i] >> (k * 8));
    }
}

void sha1_digest(const uint8_t* data, size_t length, uint8_t out[20]) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    for_each_block(data, length, true, [&](const uint8_t* p) {
        uint32_t w[80];
        for (int i = 0; i < 16; i++) {
            w[i] = static_cast<uint32_t>(p[i * 4]) << 24 | static_cast<uint32_t>(p[i * 4 + 1]) << 16 |
                   static_cast<uint32_t>(p[i * 4 + 2]) << 8 | static_cast<uint32_t>(p[i * 4 + 3]);
        }
        for (int i = 16; i < 80; i++) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; i++) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    });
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
    if (key_length > 64) {
        digest(key, key_length, block);
    } else if (key_length > 0) {
        std::memcpy(block, key, key_length);
    }
    std::vector<uint8_t> inner(64 + message_length);
    for (int i = 0; i < 64; i++) inner[i] = block[i] ^ 0x36;
    if (message_length) std::memcpy(inner.data() + 64, message, message_length);
    uint8_t inner_digest[20];
    digest(inner.data(), inner.size(), inner_digest);
    uint8_t outer[64 + 20];
    for (int i = 0; i < 64; i++) outer[i] = block[i] ^ 0x5C;
    std::memcpy(outer + 64, inner_digest, size);
    digest(outer, 64 + size, out);
    return size;
}

} // namespace tovan
