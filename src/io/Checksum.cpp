// Checksums of string-like series: the 24-bit CRC, the Internet checksum, a
// case-insensitive hash, MD5 and SHA-1 digests and HMACs; compression with
// zlib plus a length trailer and decompression with the program's inflater.
#include "io/Checksum.h"

#include <zlib.h>

#include <vector>

#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/State.h"
#include "io/Digest.h"
#include "io/Inflate.h"
#include "platform/Memory.h"

namespace tovan {

namespace {

// Gives scripts numeric checksums, digests, keyed digests and zlib packing over the bytes of a
// series. Each native reads its argument cells and writes one result cell; checksum and decompress
// view their data through bytes_from_index, a pointer and length that own nothing and so depend on
// the series staying in place. Checksum works out its options first, then takes the first matching
// branch, ending in crc24 when none applies. Compress appends the input length after the zlib
// stream, and decompress uses that number only to size its first buffer.
struct Bytes {
    const uint8_t* data;
    size_t length;
};

bool is_string_like(Type t) {
    return t == Type::String || t == Type::Binary || t == Type::File || t == Type::Url ||
           t == Type::Email || t == Type::Issue || t == Type::Tag;
}

// The subtraction is signed, so an index at or past the tail gives length 0 instead of wrapping to
// a huge size. Length 10 with index 4 gives 6 bytes from offset 4.
Bytes bytes_from_index(const Cell& v) {
    int64_t n = v.series->length - v.index;
    if (n <= 0) return {v.series->bytes(), 0};
    return {v.series->bytes() + v.index, static_cast<size_t>(n)};
}

// The accepted types must be stored before the raise, because control does not come back here.
[[noreturn]] void expect(const char* argument, const char* types) {
    g_eval.expected_types = types;
    raise_expect_arg("checksum", argument);
}

uint8_t upper_fold(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    if (c == 0x9A || c == 0x9D || c == 0x9E) return static_cast<uint8_t>(c - 0x10);
    // 0xF7 is the division sign in Latin-1 and has no capital; folding it would merge it with
    // 0xD7, the multiplication sign.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uint8_t>(c - 0x20);
    // In Windows-1252 the capital of 0xFF sits at 0x9F; subtracting 0x20 would give 0xDF, a
    // different letter.
    if (c == 0xFF) return 0x9F;
    return c;
}

// Each update can be undone given the other two words, so no input bits are lost. The arithmetic
// relies on unsigned wraparound, and changing the order or a shift changes the hashes.
void mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}

Cell binary_of(const uint8_t* bytes, size_t n) { return make_binary(bytes, n); }

bool names_method(const Cell& word, const char* name) {
    return names_equal_folded(word.symbol->name, name);
}

// Flags sit at 1, 2, 3, 5 and 7, with the hash size at 4, the method word at 6 and the key at 8. A
// flag beyond count reads as off, but a set flag needs its value present. Key wins over secure and
// method, those over tcp, and tcp over hash.
void native_checksum(Cell& out, Cell* args, int count) {
    const Cell& data = args[0];
    bool tcp = count > 1 && is_truthy(args[1]);
    bool secure = count > 2 && is_truthy(args[2]);
    bool hash = count > 3 && is_truthy(args[3]);
    bool method = count > 5 && is_truthy(args[5]);
    bool key = count > 7 && is_truthy(args[7]);
    if (!is_string_like(data.type)) expect("data", "any-string!");
    Bytes bytes = bytes_from_index(data);

    bool md5 = false;
    if (method) {
        const Cell& word = args[6];
        if (word.type != Type::Word && word.type != Type::LitWord) expect("word", "word!");
        // Secure forces SHA-1 even when the word is md5. Any word other than md5 or sha1 raises an
        // error.
        if (names_method(word, "md5")) md5 = !secure;
        else if (!names_method(word, "sha1")) raise_error("invalid-arg", word.symbol->name);
    }
    // This comes before the plain digests so that a key always yields an HMAC, with SHA-1 when no
    // method is given.
    if (key) {
        const Cell& k = args[8];
        if (!is_string_like(k.type)) expect("key-value", "any-string!");
        Bytes kb = bytes_from_index(k);
        uint8_t digest[20];
        size_t n = hmac_digest(md5 ? DigestKind::Md5 : DigestKind::Sha1, kb.data, kb.length, bytes.data,
                               bytes.length, digest);
        out = binary_of(digest, n);
        return;
    }
    if (secure || method) {
        uint8_t digest[20];
        if (md5) {
            md5_digest(bytes.data, bytes.length, digest);
            out = binary_of(digest, 16);
        } else {
            sha1_digest(bytes.data, bytes.length, digest);
            out = binary_of(digest, 20);
        }
        return;
    }
    if (tcp) {
        out = make_integer(internet_checksum(bytes.data, bytes.length));
        return;
    }
    if (hash) {
        const Cell& size = args[4];
        if (size.type != Type::Integer) expect("size", "integer!");
        if (size.c > 4294967295LL) raise_error("invalid-arg", "size");
        uint32_t h = folded_hash(bytes.data, bytes.length);
        // A size of 1 or less, negative included, gives 0, which also keeps zero out of the
        // modulo. A hash of 1000 with size 256 gives 232.
        out = make_integer(size.c > 1 ? static_cast<int64_t>(h % static_cast<uint64_t>(size.c)) : 0);
        return;
    }
    out = make_integer(crc24(bytes.data, bytes.length));
}

void native_compress(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    const uint8_t* in;
    size_t n;
    if (v.type == Type::Binary) {
        in = v.series->bytes();
        n = static_cast<size_t>(v.series->length);
    } else if (v.type == Type::String) {
        Bytes b = bytes_from_index(v);
        in = b.data;
        n = b.length;
    } else {
        out = v;
        return;
    }
    size_t capacity = n + (n >> 12) + (n >> 14) + (n >> 25) + 13;
    // zlib's own bound is used when it is larger, so small inputs never fail
    // for want of room.
    size_t bound = compressBound(static_cast<uLong>(n));
    if (bound > capacity) capacity = bound;
    // The 4 extra bytes hold the length trailer; deflate is told only about capacity, so it cannot
    // use them up.
    Series* s = series_make(SeriesKind::Bytes, static_cast<int64_t>(capacity + 4));
    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK) {
        out = make_none();
        return;
    }
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(n);
    z.next_out = s->bytes();
    z.avail_out = static_cast<uInt>(capacity);
    // All input goes through in one call, so only Z_STREAM_END means that the whole stream was
    // written. The state is freed before that check, which covers the failure path too.
    int rc = deflate(&z, Z_FINISH);
    size_t produced = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) {
        out = make_none();
        return;
    }
    uint8_t* b = s->bytes();
    // The low 32 bits of the input length, lowest byte first: 1000 is stored as E8 03 00 00.
    for (int i = 0; i < 4; i++) b[produced + i] = static_cast<uint8_t>(static_cast<uint64_t>(n) >> (8 * i));
    s->length = static_cast<int64_t>(produced + 4);
    out = make_series_cell(Type::Binary, s);
}

// DEFLATE expands at most 1032 times (a 258-byte copy from a 2-bit code).
constexpr size_t max_inflate_ratio = 1032;

// The length the four-byte trailer of compress states, when the data could
// inflate to that much and a series could hold it; otherwise 0. It only
// sizes the first buffer: nothing checks it against the result.
size_t length_trailer_hint(Bytes b) {
    if (b.length < 6) return 0;
    const uint8_t* t = b.data + b.length - 4;
    size_t stated = static_cast<size_t>(t[0]) | static_cast<size_t>(t[1]) << 8 | static_cast<size_t>(t[2]) << 16 |
                    static_cast<size_t>(t[3]) << 24;
    // Dividing the claim avoids a product that could overflow. With 20 input bytes, a claim up to
    // 21671 passes and 21672 gives 0.
    if (stated > static_cast<size_t>(max_series_bytes) || stated / max_inflate_ratio > b.length) return 0;
    return stated;
}

void native_decompress(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    if (v.type != Type::Binary) {
        out = v;
        return;
    }
    Bytes b = bytes_from_index(v);
    InflateOutput bytes;
    InflateResult result = inflate_zlib(b.data, b.length, &bytes, static_cast<size_t>(max_series_bytes),
                                        length_trailer_hint(b));
    // Output over the series limit raises an error, while other inflate failures quietly give
    // none.
    if (result == InflateResult::TooLarge) raise_error("no-memory");
    if (result != InflateResult::Ok) {
        out = make_none();
        return;
    }
    out = make_string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

const NativeBinding bindings[] = {
    {"checksum", native_checksum},
    {"compress", native_compress},
    {"decompress", native_decompress},
};

} // namespace

uint32_t crc24(const uint8_t* data, size_t length) {
    static uint32_t table[256];
    static bool built = false;
    if (!built) {
        for (uint32_t c = 0; c < 256; c++) {
            uint32_t d = 0, e = c << 16;
            for (int k = 0; k < 8; k++) {
                // Each table entry is the effect of pushing one byte through eight single-bit
                // steps, so the main loop can take a whole byte at a time.
                if ((d ^ e) & 0x800000) d = ((d << 1) ^ 0x864CFB) & 0xFFFFFF;
                else d = (d << 1) & 0xFFFFFF;
                e <<= 1;
            }
            table[c] = d;
        }
        built = true;
    }
    // Needed before the next line, which reads data[0].
    if (length == 0) return 0;
    // The register starts from the length plus the first byte, so results differ from CRC-24
    // variants that start from a fixed value.
    uint32_t crc = static_cast<uint32_t>((length + data[0]) & 0xFFFFFF);
    for (size_t i = 0; i < length; i++) {
        crc = ((crc << 8) & 0xFFFFFF) ^ table[((crc >> 16) ^ data[i]) & 0xFF];
    }
    return crc & 0xFFFFFF;
}

uint32_t internet_checksum(const uint8_t* data, size_t length) {
    uint64_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2) sum += static_cast<uint32_t>(data[i]) << 8 | data[i + 1];
    if (length & 1) sum += data[length - 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    // Carries were folded back before this complement: F0 00 20 00 sums to 0x11000, folds to
    // 0x1001 and gives 0xEFFE. Empty input gives 0xFFFF.
    return static_cast<uint32_t>(~sum & 0xFFFF);
}

uint32_t folded_hash(const uint8_t* data, size_t length) {
    uint32_t a = 0x9E3779B9, b = a, c = a;
    size_t i = 0;
    auto word = [&](size_t at) {
        return static_cast<uint32_t>(upper_fold(data[at])) | static_cast<uint32_t>(upper_fold(data[at + 1])) << 8 |
               static_cast<uint32_t>(upper_fold(data[at + 2])) << 16 |
               static_cast<uint32_t>(upper_fold(data[at + 3])) << 24;
    };
    for (; length - i >= 12; i += 12) {
        a += word(i);
        b += word(i + 4);
        c += word(i + 8);
        mix(a, b, c);
    }
    // The length takes the low byte of c, which is why the tail below fills c only from bit 8 up.
    c += static_cast<uint32_t>(length);
    size_t r = length - i;
    uint32_t t[11] = {};
    // The 0 to 11 leftover bytes are taken from the end backwards. For 14 bytes, t[0] is data[13]
    // and t[1] is data[12].
    for (size_t k = 0; k < r; k++) t[k] = upper_fold(data[length - 1 - k]);
    if (r > 10) c += t[10] << 24;
    if (r > 9) c += t[9] << 16;
    if (r > 8) c += t[8] << 8;
    if (r > 7) b += t[7] << 24;
    if (r > 6) b += t[6] << 16;
    if (r > 5) b += t[5] << 8;
    if (r > 4) b += t[4];
    if (r > 3) a += t[3] << 24;
    if (r > 2) a += t[2] << 16;
    if (r > 1) a += t[1] << 8;
    if (r > 0) a += t[0];
    // Runs even with no leftover bytes, so the length is mixed in for every input.
    mix(a, b, c);
    return c;
}

// The table has static storage, so the returned pointer stays valid, and the count follows the
// table when rows are added.
NativeGroup checksum_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
