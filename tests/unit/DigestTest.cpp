// Digests against published test vectors, and the inflater against zlib's
// own output and against hostile input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "io/Checksum.h"
#include "io/Digest.h"
#include "io/Inflate.h"

using namespace tovan;

namespace {

// Writes the high half of each byte first and in lower case, matching the expected strings below,
// with no separators.
std::string hex(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Borrows the string's bytes without copying, so the pointer is good only while the string lives.
// A temporary passed inside a call lasts until that full expression ends.
const uint8_t* u8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct DigestCase {
    // Held as std::string so that its size is known without a terminator and the million-byte
    // message can be built at run time.
    std::string message;
    const char* md5;
    const char* sha1;
};

class DigestVectors : public testing::TestWithParam<DigestCase> {};

TEST_P(DigestVectors, Match) {
    const DigestCase& c = GetParam();
    // Sized for SHA-1, the longer digest. MD5 fills the first 16 bytes and is checked before SHA-1
    // overwrites them.
    uint8_t out[20];
    md5_digest(u8(c.message), c.message.size(), out);
    EXPECT_EQ(hex(out, 16), c.md5);
    sha1_digest(u8(c.message), c.message.size(), out);
    EXPECT_EQ(hex(out, 20), c.sha1);
}

// The lengths exercise the padding of 64-byte blocks. The 56-byte message leaves no room for the
// marker byte and the 8-byte length, so a second block is needed. A million bytes is exactly 15625
// blocks, so the padding takes a block of its own.
INSTANTIATE_TEST_SUITE_P(
    Published, DigestVectors,
    testing::Values(
        DigestCase{"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        DigestCase{"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        DigestCase{"message digest", "f96b697d7cb7938d525a2f31aaf161d0",
                   "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        DigestCase{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        DigestCase{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                   "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
        DigestCase{std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21",
                   "34aa973cd4c4daa4f61eeb2bdbad27316534016f"}));

struct HmacCase {
    // Key and data are both byte strings; keys such as 80 bytes of 0xAA are not printable text.
    std::string key;
    std::string data;
    const char* md5;
    const char* sha1;
};

class HmacVectors : public testing::TestWithParam<HmacCase> {};

TEST_P(HmacVectors, Match) {
    const HmacCase& c = GetParam();
    uint8_t out[20];
    // The returned length, not a constant, sets how much is printed: 16 bytes for MD5 and 20 for
    // SHA-1. A wrong length therefore fails the comparison as well.
    size_t n = hmac_digest(DigestKind::Md5, u8(c.key), c.key.size(), u8(c.data), c.data.size(), out);
    EXPECT_EQ(hex(out, n), c.md5);
    n = hmac_digest(DigestKind::Sha1, u8(c.key), c.key.size(), u8(c.data), c.data.size(), out);
    EXPECT_EQ(hex(out, n), c.sha1);
}

// HMAC pads a key shorter than the 64-byte block and first hashes a longer one. The 4-byte and
// 80-byte keys cover both paths.
INSTANTIATE_TEST_SUITE_P(
    Published, HmacVectors,
    testing::Values(
        HmacCase{"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738",
                 "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        HmacCase{std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
                 "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd", "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        // the MD5 vector's 16-byte key; its SHA-1 value is cross-checked, not from the RFC
        HmacCase{std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d",
                 "675b0b3a1b4ddf4e124872da6c2f632bfed957e9"}));

TEST(Hmac, Sha1WithTwentyByteKey) {
    // The size is given explicitly: HMAC-SHA-1 of the same data under 16 such bytes, in the table
    // above, has a different result.
    std::string key(20, '\x0b'), data = "Hi There";
    uint8_t out[20];
    size_t n = hmac_digest(DigestKind::Sha1, u8(key), key.size(), u8(data), data.size(), out);
    EXPECT_EQ(hex(out, n), "b617318655057264e28bc0b6fb378c8ef146be00");
}

// The sum is complemented, so empty input gives 65535. Two bytes form one big-endian word, {1, 2}
// adding 0x0102, but a lone byte adds just its own value: {1} gives 65534, not 0xFFFF - 0x0100.
TEST(Checksums, InternetChecksumAndCrc) {
    EXPECT_EQ(internet_checksum(nullptr, 0), 65535u);
    const uint8_t one[] = {1};
    EXPECT_EQ(internet_checksum(one, 1), 65534u);
    const uint8_t two[] = {1, 2};
    EXPECT_EQ(internet_checksum(two, 2), 0xFFFFu - 0x0102u);
    EXPECT_EQ(crc24(nullptr, 0), 0u);
    // the start value is the length plus the first byte
    const uint8_t a[] = {'a'};
    uint32_t crc = crc24(a, 1);
    // Bits above the low 24 must be cleared; the result is held in 32 bits.
    EXPECT_LE(crc, 0xFFFFFFu);
    EXPECT_NE(crc, crc24(u8("b"), 1));
}

// Equal hashes for both spellings are needed if names differing in case are to meet in one lookup.
// The second check rules out a hash that is constant.
TEST(Checksums, HashIgnoresLetterCase) {
    std::string lower = "hello world, this is a long text";
    std::string upper = "HELLO WORLD, THIS IS A LONG TEXT";
    EXPECT_EQ(folded_hash(u8(lower), lower.size()), folded_hash(u8(upper), upper.size()));
    EXPECT_NE(folded_hash(u8(lower), lower.size()), folded_hash(u8("other"), 5));
}

// Produces a complete zlib stream to feed the inflater. It uses EXPECT, not ASSERT, because it
// returns a value.
std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& in, int level) {
    // compressBound gives the worst-case size, enough even for data that does not shrink.
    // compress2 then replaces `n` with the size really written, and the buffer is trimmed to that.
    uLongf n = compressBound(static_cast<uLong>(in.size()));
    std::vector<uint8_t> out(n);
    EXPECT_EQ(compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), level), Z_OK);
    out.resize(n);
    return out;
}

TEST(Inflate, RoundTripsZlibOutputOfManySizes) {
    // A fixed seed yields the same data on each run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    // The sizes surround powers of two. A stored block holds at most 65535 bytes, so at level 0
    // the larger sizes must span several blocks.
    for (size_t size : {0, 1, 2, 15, 100, 1023, 1024, 1025, 4096, 65535, 65536, 70000, 300000}) {
        for (int kind = 0; kind < 3; kind++) {
            std::vector<uint8_t> data(size);
            for (auto& b : data) {
                // Random bytes hardly compress, four letters call for short codes and matches, and
                // a run of one letter gives long copies that overlap their own output.
                b = kind == 0 ? static_cast<uint8_t>(rng()) : kind == 1 ? static_cast<uint8_t>('a' + rng() % 4) : 'x';
            }
            // Level 0 stores the data without compression, while the others search for matches
            // with rising effort. The whole test makes 13 * 3 * 4 = 156 round trips.
            for (int level : {0, 1, 6, 9}) {
                std::vector<uint8_t> packed = zlib_compress(data, level);
                InflateOutput unpacked;
                // Fatal on purpose: after a failure the output would not be worth comparing.
                ASSERT_EQ(inflate_zlib(packed.data(), packed.size(), &unpacked), InflateResult::Ok) << size << " " << level;
                ASSERT_EQ(std::vector<uint8_t>(unpacked.data(), unpacked.data() + unpacked.size()), data)
                    << size << " " << level;
            }
        }
    }
}

TEST(Inflate, RejectsMalformedInput) {
    InflateOutput out;
    // A zlib header takes two bytes, so a single byte cannot even hold one.
    const uint8_t not_zlib[] = {0x00};
    EXPECT_EQ(inflate_zlib(not_zlib, 1, &out), InflateResult::Malformed);
    // The first two bytes are a valid header. 0x07 has its low three bits set: the last-block
    // flag, then block type 3, which deflate reserves.
    const uint8_t reserved_type[] = {0x78, 0x9C, 0x07};
    EXPECT_EQ(inflate_zlib(reserved_type, 3, &out), InflateResult::Malformed);
    // a stored block whose length check fails
    const uint8_t bad_stored[] = {0x78, 0x01, 0x01, 0x05, 0x00, 0x00, 0x00};
    // The block claims 5 bytes, so the field after it ought to hold the complement, 0xFFFA, but it
    // holds 0. The header itself is valid, leaving the block as the part to be refused.
    EXPECT_EQ(inflate_zlib(bad_stored, sizeof bad_stored, &out), InflateResult::Malformed);
    // truncated stream
    std::vector<uint8_t> packed = zlib_compress(std::vector<uint8_t>(5000, 'q'), 6);
    // Half of the stream lacks its end, so running out of input must be an error and not a short
    // success.
    EXPECT_EQ(inflate_zlib(packed.data(), packed.size() / 2, &out), InflateResult::Malformed);
}

// The output limit holds exactly: a stream inflating to n bytes passes with
// a limit of n and fails as too large with n - 1, with or without a hint,
// and a hint beyond the limit is never allocated.
TEST(Inflate, StopsAtTheOutputLimit) {
    const size_t n = 100000;
    std::vector<uint8_t> packed = zlib_compress(std::vector<uint8_t>(n, 'z'), 9);
    // The hints cover none, one too small that forces growth, one exact, and 2^40, far past the
    // limit. The result must not depend on which is given.
    for (size_t hint : {size_t(0), size_t(16), n, size_t(1) << 40}) {
        InflateOutput out;
        EXPECT_EQ(inflate_zlib(packed.data(), packed.size(), &out, n, hint), InflateResult::Ok) << hint;
        EXPECT_EQ(out.size(), n) << hint;
        // A fresh output, so that the size of 0 checked below cannot be confused with what the
        // successful call left.
        InflateOutput cut;
        EXPECT_EQ(inflate_zlib(packed.data(), packed.size(), &cut, n - 1, hint), InflateResult::TooLarge) << hint;
        // A refused stream leaves no partial output for a caller to use by mistake.
        EXPECT_EQ(cut.size(), 0u) << hint;
    }
    // stored blocks count too
    std::vector<uint8_t> stored = zlib_compress(std::vector<uint8_t>(5000, 's'), 0);
    InflateOutput out;
    EXPECT_EQ(inflate_zlib(stored.data(), stored.size(), &out, 4999), InflateResult::TooLarge);
    // Reuses the output that has just failed, so a refusal must leave the object fit for another
    // call.
    EXPECT_EQ(inflate_zlib(stored.data(), stored.size(), &out, 5000), InflateResult::Ok);
}

// Random and mutated streams: the inflater may fail but must stay inside its
// input and output (the sanitizer build checks).
TEST(Inflate, HostileInputNeverEscapes) {
    // The fixed seed lets a failing iteration be reached again.
    std::mt19937_64 rng(99);
    std::vector<uint8_t> base(3000);
    for (auto& b : base) b = static_cast<uint8_t>('a' + rng() % 20);
    std::vector<uint8_t> packed = zlib_compress(base, 6);
    InflateOutput out;
    // Even rounds use random bytes and odd rounds damage a real stream. Damaged streams tend to
    // get deeper into decoding than noise does.
    for (int i = 0; i < 100000; i++) {
        std::vector<uint8_t> input;
        if (i % 2 == 0) {
            input.resize(2 + rng() % 64);
            for (auto& b : input) b = static_cast<uint8_t>(rng());
            // 0x78 is the usual first byte of a zlib stream, naming deflate with a 32 KiB window,
            // so the noise is not turned away for its method.
            input[0] = 0x78;
        } else {
            input = packed;
            int edits = 1 + static_cast<int>(rng() % 4);
            // Offsets start at 2, which keeps the header intact. Each edit flips one bit; two
            // edits can hit the same bit and cancel, leaving the stream unchanged.
            for (int e = 0; e < edits; e++) input[2 + rng() % (input.size() - 2)] ^= static_cast<uint8_t>(1u << (rng() % 8));
            // About a quarter of the damaged streams are also cut short, keeping between 2 bytes
            // and one less than the full size.
            if (rng() % 4 == 0) input.resize(2 + rng() % (input.size() - 2));
        }
        bool ok = inflate_zlib(input.data(), input.size(), &out) == InflateResult::Ok;
        // Success is allowed, since an edit may leave the stream decodable; then just the output
        // size is bounded, at 64 MiB.
        if (ok) {
            ASSERT_LE(out.size(), 64u * 1024 * 1024);
        }
    }
}

} // namespace
