// Source text to values. Every read is bounded by the end pointer, so the
// scanner never runs past its input; nested blocks are scanned with an
// explicit stack so deep nesting cannot exhaust the C stack.
#include "text/Scanner.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Calendar.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "platform/Memory.h"

namespace tovan {

namespace {

// A token that starts with a letter and is longer than this is not tested for a URL or an email;
// atom passes it on to word_family.
constexpr int max_url_length = 499;
// Longer names are cut to this length before they are interned, while the cursor still moves past
// the whole token. Two names that differ only after this point therefore become the same word.
constexpr int max_name_length = 510;
constexpr int max_issue_length = 60;
constexpr int max_construct_length = 30;

inline bool is_space(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
// NUL counts as a delimiter so that token_end stops where at_end does. The characters / : @ and <
// are not delimiters, which keeps paths, URLs and emails together as one token.
inline bool is_delimiter(char c) {
    switch (c) {
    case '\t': case '\n': case '\r': case ' ': case '"': case '(': case ')':
    case '[': case ']': case '{': case '}': case ';': case 0:
        return true;
    default:
        return false;
    }
}
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Gives 0 to 15, or -1 for a character that is not a hex digit; callers test for a negative result
// instead of checking the character first.
inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct EscapeName {
    const char* name;
    uint8_t byte;
};
// The names must be in lower case, because escape folds only the character from the text before
// comparing. Hex is tried before this table, so a name made only of the letters a to f could never
// be reached.
const EscapeName escape_names[] = {
    {"null", 0}, {"back", 8}, {"tab", 9},   {"line", 10}, {"page", 12},
    {"esc", 27}, {"del", 127}, {"space", 32}, {"cr", 13},
};

// Lower case and exactly three letters each, because number compares three folded characters with
// memcmp. The position plus one is the month number.
const char* const month_names[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};

// A cursor over borrowed text, which must outlive the scanner. value is the way in: it skips
// space, sends brackets to block_value and leaves the rest to atom, which picks a reader by the
// first characters. Each reader starts with m_p on the first character of its token and leaves it
// just behind the last one it used, so the next call can go on from there. Malformed text raises
// no error here; each reader returns what it could make of it.
class Scanner {
public:
    Scanner(const char* cursor, const char* end) : m_p(cursor), m_end(end) {}

    const char* position() const { return m_p; }
    Cell value();
    // Skips whitespace and comments; false at the end of the text.
    bool skip_space();

private:
    const char* m_p;
    const char* m_end;

    // A NUL ends the text even when m_end lies further on, so bytes behind an embedded NUL are not
    // read.
    bool at_end() const { return m_p >= m_end || *m_p == 0; }
    // Only the asked position is tested, not those before it. Callers check the nearer characters
    // first, so that they don't look past a NUL.
    char peek(int ahead = 0) const {
        return (m_end - m_p > ahead && m_p[ahead] != 0) ? m_p[ahead] : 0;
    }
    // True when the text at the cursor has no NUL before `ahead` characters.
    bool has(int ahead) const {
        for (int i = 0; i < ahead; i++) {
            if (peek(i) == 0) return false;
        }
        return true;
    }
    // Leaves the cursor alone, so atom can inspect a whole token before it decides what kind of
    // value it is.
    const char* token_end(const char* from) const {
        const char* q = from;
        while (q < m_end && !is_delimiter(*q)) q++;
        return q;
    }

    Cell block_value(Type type);
    Cell atom();
    bool escape(uint8_t* out);
    Cell quoted_string();
    Cell braced_string();
    Cell char_literal();
    Cell hex_binary();
    Cell base64_binary();
    Cell construction();
    Cell issue();
    Cell file();
    Cell money();
    Cell number();
    Cell word_family(const char* start, const char* stop);
    Cell path_from(Type type, const char* name, size_t length);

    int64_t read_digits(const char*& q, int* count, bool* overflow = nullptr) const;
    double read_decimal(const char* from, const char** stop) const;
    bool read_time_of_day(const char*& q, int64_t* seconds, int32_t* nanos) const;
    int32_t read_fraction(const char*& q) const;
};

// A comment is skipped up to its line feed, which the next turn of the loop takes as white space,
// so comments and blank lines may follow each other in any order.
bool Scanner::skip_space() {
    while (!at_end()) {
        char c = *m_p;
        if (is_space(c)) {
            m_p++;
        } else if (c == ';') {
            while (!at_end() && *m_p != '\n') m_p++;
        } else {
            return true;
        }
    }
    return false;
}

// Decodes the escape after a caret (the caret is already consumed). Returns
// false when the caret was the last character of the text.
bool Scanner::escape(uint8_t* out) {
    if (at_end()) return false;
    char c = *m_p++;
    switch (c) {
    case '"': *out = '"'; return true;
    case '-': *out = 9; return true;
    case '/': *out = 10; return true;
    case '^': *out = '^'; return true;
    case '{': *out = '{'; return true;
    case '}': *out = '}'; return true;
    case '~': *out = 127; return true;
    // Subtracting 64 gives the control bytes 0, 27, 28, 29 and 31 in this order. The caret is not
    // in the list because a doubled caret stands for the caret itself.
    case '@': case '[': case '\\': case ']': case '_':
        *out = static_cast<uint8_t>(c - 64);
        return true;
    case '(': {
        // Looks ahead without moving the cursor. If the parentheses hold neither hex digits nor a
        // known name, only the ( has been consumed, and the characters after it are read as
        // ordinary text.
        const char* q = m_p;
        int n = 0;
        while (n < 15 && q + n < m_end && q[n] != 0 && q[n] != ')') n++;
        // The loop above may count to 15, so that 15 means too long. Empty parentheses and a
        // missing closing one are turned down here as well.
        if (n >= 1 && n <= 14 && q + n < m_end && q[n] == ')') {
            bool all_hex = true;
            unsigned value = 0;
            for (int i = 0; i < n; i++) {
                int h = hex_value(q[i]);
                if (h < 0) {
                    all_hex = false;
                    break;
                }
                // Only the low byte is kept at each step, so long numbers cannot overflow: ^(0141)
                // goes through 0, 1, 14 and 141 in hex and ends as 41, the letter A.
                value = (value * 16 + static_cast<unsigned>(h)) & 0xFF;
            }
            if (all_hex) {
                *out = static_cast<uint8_t>(value);
                m_p = q + n + 1;
                return true;
            }
            for (const EscapeName& e : escape_names) {
                if (std::strlen(e.name) == static_cast<size_t>(n)) {
                    bool same = true;
                    for (int i = 0; i < n; i++) {
                        if (fold_char(q[i]) != e.name[i]) same = false;
                    }
                    if (same) {
                        *out = e.byte;
                        m_p = q + n + 1;
                        return true;
                    }
                }
            }
        }
        *out = '(';
        return true;
    }
    default:
        // Both cases of a letter give the same control byte, so ^A and ^a are both 1. Before any
        // other character the caret is simply dropped, and ^1 gives the character 1.
        if (c >= 'A' && c <= 'Z') {
            *out = static_cast<uint8_t>(c - 64);
        } else if (c >= 'a' && c <= 'z') {
            *out = static_cast<uint8_t>(c - 96);
        } else {
            *out = static_cast<uint8_t>(c);
        }
        return true;
    }
}

// Line feeds inside the quotes are kept as they are. When the text ends before the closing quote,
// or right after a caret, the string read so far is returned.
Cell Scanner::quoted_string() {
    m_p++; // opening quote
    Series* s = series_make(SeriesKind::Chars, 16);
    while (!at_end()) {
        char c = *m_p++;
        if (c == '"') return make_series_cell(Type::String, s);
        if (c == '^') {
            uint8_t b;
            if (!escape(&b)) break;
            series_append_byte(s, b);
        } else {
            series_append_byte(s, static_cast<uint8_t>(c));
        }
    }
    return make_series_cell(Type::String, s);
}

// Inner braces are counted and stay in the text, while the outermost pair is dropped: {a{b}c}
// gives a{b}c, with depth going 1, 2, 1, 0. Text that ends too early gives the string read so far.
Cell Scanner::braced_string() {
    m_p++; // opening brace
    Series* s = series_make(SeriesKind::Chars, 16);
    int depth = 1;
    while (!at_end()) {
        char c = *m_p++;
        // Escapes are handled before the braces are counted, so an escaped brace goes into the
        // string without changing the depth.
        if (c == '^') {
            uint8_t b;
            if (!escape(&b)) break;
            series_append_byte(s, b);
            continue;
        }
        if (c == '{') {
            depth++;
        } else if (c == '}') {
            // Leaves the loop before the append below, which keeps the final closing brace out of
            // the string.
            if (--depth == 0) break;
        }
        series_append_byte(s, static_cast<uint8_t>(c));
    }
    return make_series_cell(Type::String, s);
}

Cell Scanner::char_literal() {
    m_p += 2; // #"
    uint8_t b = 0;
    // Empty quotes give character 0. This has to come first, or the closing quote would be taken
    // as the character itself.
    if (peek() == '"') {
        m_p++;
        return make_char(0);
    }
    if (!at_end()) {
        char c = *m_p++;
        if (c == '^') {
            if (!escape(&b)) b = 0;
        } else {
            b = static_cast<uint8_t>(c);
        }
    }
    // The closing quote is skipped if it is there, and a missing one is accepted. An escaped quote
    // was already consumed by escape and cannot be mistaken for it here.
    if (peek() == '"') m_p++;
    return make_char(b);
}

Cell Scanner::hex_binary() {
    m_p += 2; // #{
    Series* s = series_make(SeriesKind::Bytes, 16);
    int pending = -1;
    while (!at_end()) {
        char c = *m_p++;
        if (c == '}') break;
        int h = hex_value(c);
        // Anything that is not a hex digit is skipped, so spaces and line feeds may stand
        // anywhere, even between the two digits of a byte.
        if (h < 0) continue;
        if (pending < 0) {
            pending = h;
        } else {
            series_append_byte(s, static_cast<uint8_t>(pending * 16 + h));
            pending = -1;
        }
    }
    // An odd last digit becomes a byte of its own with that value: #{1F2} gives the bytes 1F and
    // 02.
    if (pending >= 0) series_append_byte(s, static_cast<uint8_t>(pending));
    return make_series_cell(Type::Binary, s);
}

// Each character adds six bits, and a byte is taken from the top as soon as eight are there. For
// TWFu, T is 19 and W is 22, so bits is 1238 with nbits 12; shifting right by 4 gives 77, the
// letter M, and the low four bits, 6, wait for the next character.
Cell Scanner::base64_binary() {
    m_p += 4; // 64#{ or 64#"
    Series* s = series_make(SeriesKind::Bytes, 16);
    uint32_t bits = 0;
    int nbits = 0;
    while (!at_end()) {
        char c = *m_p++;
        // Either closing character ends the data, whichever of the two opening forms was used.
        if (c == '"' || c == '}') break;
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;
        // Padding signs and line feeds have been skipped by now, which lets the form that
        // mold_binary splits into lines load back. Bits left over at the end of the data are
        // dropped.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        nbits += 6;
        if (nbits >= 8) {
            nbits -= 8;
            series_append_byte(s, static_cast<uint8_t>(bits >> nbits));
            // Clears the bits already written, so that bits holds just the waiting ones and never
            // grows past twelve.
            bits &= (1u << nbits) - 1;
        }
    }
    return make_series_cell(Type::Binary, s);
}

Cell Scanner::construction() {
    m_p += 2; // #[
    const char* start = m_p;
    int n = 0;
    while (n < max_construct_length && !at_end() && *m_p != ']') {
        m_p++;
        n++;
    }
    if (!at_end() && *m_p == ']') m_p++;
    size_t len = static_cast<size_t>(n);
    // The whole word must match, in lower case. Any other content, such as #[None], becomes an
    // issue that holds the text between the brackets.
    auto is = [&](const char* word) { return std::strlen(word) == len && std::memcmp(start, word, len) == 0; };
    if (is("none")) return make_none();
    if (is("true")) return make_logic(true);
    if (is("false")) return make_logic(false);
    if (is("unset")) return make_unset();
    return make_string(start, len, Type::Issue);
}

Cell Scanner::issue() {
    m_p++; // #
    const char* start = m_p;
    int n = 0;
    while (n < max_issue_length && !at_end() && !is_delimiter(*m_p)) {
        m_p++;
        n++;
    }
    // Exactly six hex digits are read as a tuple, two digits to a part: #FF8000 gives 255.128.0.
    // With another length, or one character that is not hex, the token stays an issue.
    if (n == 6) {
        bool all_hex = true;
        for (int i = 0; i < 6; i++) {
            if (hex_value(start[i]) < 0) all_hex = false;
        }
        if (all_hex) {
            auto byte = [&](int i) {
                return static_cast<uint8_t>(hex_value(start[i]) * 16 + hex_value(start[i + 1]));
            };
            return make_tuple(byte(0), byte(2), byte(4), 255);
        }
    }
    return make_string(start, static_cast<size_t>(n), Type::Issue);
}

// A file name runs to its delimiter whatever its length, so a molded file
// of any length loads back as one value.
Cell Scanner::file() {
    m_p++; // %
    const char* start = m_p;
    while (!at_end() && !is_delimiter(*m_p)) m_p++;
    return make_string(start, static_cast<size_t>(m_p - start), Type::File);
}

// Reads decimal digits (no sign) as a saturating 64-bit value.
int64_t Scanner::read_digits(const char*& q, int* count, bool* overflow) const {
    int64_t v = 0;
    int n = 0;
    if (overflow) *overflow = false;
    while (q < m_end && is_digit(*q)) {
        int d = *q - '0';
        // Tests for overflow before multiplying, since signed overflow is undefined. For
        // 9223372036854775808 the value before the last digit is 922337203685477580, above the
        // limit of 922337203685477579 for a digit of 8, so it saturates. Later digits fail the
        // same test and the value stays at the maximum.
        if (v > (INT64_MAX - d) / 10) {
            v = INT64_MAX;
            if (overflow) *overflow = true;
        } else {
            v = v * 10 + d;
        }
        q++;
        n++;
    }
    if (count) *count = n;
    return v;
}

// Standard decimal text from `from`: optional sign, digits, fraction,
// exponent. The text is copied to a bounded local buffer first so the
// conversion never reads past the end of the input.
double Scanner::read_decimal(const char* from, const char** stop) const {
    char buf[400];
    int n = 0;
    const char* q = from;
    auto take = [&]() {
        // One byte is kept free for the terminator. q moves on even when the buffer is full, so
        // stop still ends up behind the whole number.
        if (n < static_cast<int>(sizeof buf) - 1) buf[n++] = *q;
        q++;
    };
    if (q < m_end && (*q == '+' || *q == '-')) take();
    while (q < m_end && is_digit(*q)) take();
    if (q < m_end && *q == '.') {
        take();
        while (q < m_end && is_digit(*q)) take();
    }
    if (q < m_end && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        if (e < m_end && (*e == '+' || *e == '-')) e++;
        // The exponent is taken only when a digit follows the e and its optional sign. Otherwise
        // the number ends before the e, which is left for the next value.
        if (e < m_end && is_digit(*e)) {
            take();
            if (*q == '+' || *q == '-') take();
            while (q < m_end && is_digit(*q)) take();
        }
    }
    buf[n] = 0;
    *stop = q;
    return std::strtod(buf, nullptr);
}

// Digits after the ninth are skipped without rounding, and shorter fractions are padded: .5 reads
// 5 and is then multiplied by ten eight times to give 500000000.
int32_t Scanner::read_fraction(const char*& q) const {
    // q is just past the '.'; nanoseconds truncated toward zero
    int64_t nanos = 0;
    int digits = 0;
    while (q < m_end && is_digit(*q)) {
        if (digits < 9) {
            nanos = nanos * 10 + (*q - '0');
            digits++;
        }
        q++;
    }
    while (digits < 9) {
        nanos *= 10;
        digits++;
    }
    return static_cast<int32_t>(nanos);
}

// Times and zones made of saturated parts saturate as a whole too: a huge
// hour count gives the largest time rather than wrapping to a small one.
int64_t saturated(__int128 v) {
    if (v > INT64_MAX) return INT64_MAX;
    if (v < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// The parts are not limited to 59 but simply added up, so 1:90 gives 3600 + 5400 = 9000 seconds.
// The products are formed in 128 bits because a saturated hour count times 3600 would overflow 64.
int64_t clock_seconds(int64_t hours, int64_t minutes, int64_t seconds) {
    return saturated(static_cast<__int128>(hours) * 3600 + static_cast<__int128>(minutes) * 60 + seconds);
}

// hours[:minutes[:seconds]][.fraction] for the time part of a date.
bool Scanner::read_time_of_day(const char*& q, int64_t* seconds, int32_t* nanos) const {
    int64_t h = read_digits(q, nullptr);
    int64_t m = 0, s = 0;
    *nanos = 0;
    if (q < m_end && *q == ':') {
        q++;
        m = read_digits(q, nullptr);
        if (q < m_end && *q == ':') {
            q++;
            s = read_digits(q, nullptr);
        }
    }
    // The dot belongs to the time only when a digit follows; otherwise it is left for the next
    // value.
    if (q < m_end && *q == '.' && q + 1 < m_end && is_digit(q[1])) {
        q++;
        *nanos = read_fraction(q);
    }
    *seconds = clock_seconds(h, m, s);
    return true;
}

// Amounts are integers in ten-thousandths of a unit: $1.23456 becomes 12345.6 and is rounded to
// 12346. An optional sign stands after the dollar sign.
Cell Scanner::money() {
    const char* q = m_p + 1;
    const char* digits = q;
    if (digits < m_end && (*digits == '+' || *digits == '-')) digits++;
    bool has_number = (digits < m_end && is_digit(*digits)) ||
                      (digits + 1 < m_end && *digits == '.' && is_digit(digits[1]));
    // A dollar sign with no number behind it is read as a word together with the rest of its
    // token.
    if (!has_number) return word_family(m_p, token_end(m_p));
    const char* stop;
    double d = read_decimal(q, &stop) * 10000.0;
    m_p = stop;
    double r = std::round(d); // halves away from zero
    // Converting a double outside the 64-bit range to an integer is undefined, so NaN and large
    // values are sorted out before the cast. The limit is 2 to the power 63, since the largest
    // 64-bit integer has no exact double.
    int64_t amount;
    if (!(r == r)) amount = 0;
    else if (r >= 9.2233720368547758e18) amount = INT64_MAX;
    else if (r <= -9.2233720368547758e18) amount = INT64_MIN;
    else amount = static_cast<int64_t>(r);
    return make_money(amount);
}

// atom calls this only when a digit, or a dot with a digit, follows the optional sign, so reading
// *q here stays within the text. The leading digits are read as an integer, and the character
// behind them chooses between time, date, tuple or decimal, exponent and pair. If none of these
// fits, the integer itself is the value. Decimals are read again from start, because read_decimal
// needs the whole text.
Cell Scanner::number() {
    const char* start = m_p;
    const char* q = m_p;
    bool negative = false;
    if (*q == '+' || *q == '-') {
        negative = *q == '-';
        q++;
    }
    if (*q == '.') {
        const char* stop;
        double d = read_decimal(start, &stop);
        m_p = stop;
        return make_decimal(d);
    }
    int ndigits;
    bool overflow;
    int64_t first = read_digits(q, &ndigits, &overflow);
    int64_t signed_first = negative ? -first : first;
    char c = q < m_end ? *q : 0;
    char next = q + 1 < m_end ? q[1] : 0;

    // time: hours:minutes[:seconds][.fraction][AM|PM]
    if (c == ':') {
        q++;
        int64_t minutes = read_digits(q, nullptr);
        int64_t secs = 0;
        int32_t nanos = 0;
        if (q < m_end && *q == ':') {
            q++;
            secs = read_digits(q, nullptr);
        }
        if (q < m_end && *q == '.' && q + 1 < m_end && is_digit(q[1])) {
            q++;
            nanos = read_fraction(q);
        }
        int64_t hours = signed_first;
        // The M is tested first and then the letter before it, in either case. 12:30AM becomes
        // 0:30, 1:05PM becomes 13:05, and 12:30PM stays as it is because only hours up to 11 are
        // raised.
        if (q + 1 < m_end && (q[1] == 'M' || q[1] == 'm')) {
            char ap = fold_char(*q);
            if (ap == 'a' || ap == 'p') {
                if (ap == 'a' && hours == 12) hours = 0;
                if (ap == 'p' && hours <= 11) hours += 12;
                q += 2;
            }
        }
        m_p = q;
        return make_time(clock_seconds(hours, minutes, secs), nanos);
    }

    // dates: day-month-year or year-month-day
    if ((c == '-' || c == '/') && (is_letter(next) || is_digit(next))) {
        const char* d = q + 1;
        int64_t year = 0, month = 0, day = 0;
        bool is_date = false;
        if (is_letter(next)) {
            if (d + 3 <= m_end && is_letter(d[0]) && is_letter(d[1]) && is_letter(d[2])) {
                char m3[3] = {fold_char(d[0]), fold_char(d[1]), fold_char(d[2])};
                for (int i = 0; i < 12; i++) {
                    if (std::memcmp(m3, month_names[i], 3) == 0) {
                        month = i + 1;
                        is_date = true;
                    }
                }
            }
            if (is_date) {
                d += 3;
                day = signed_first;
                // The year may carry its own sign behind the separator, so 1-Jan--044, the way
                // mold_date writes the year -44, is read back as that year.
                if (d < m_end && (*d == '-' || *d == '/') && d + 1 < m_end &&
                    (is_digit(d[1]) || ((d[1] == '-' || d[1] == '+') && d + 2 < m_end && is_digit(d[2])))) {
                    d++;
                    bool neg_year = false;
                    if (*d == '-' || *d == '+') {
                        neg_year = *d == '-';
                        d++;
                    }
                    year = read_digits(d, nullptr);
                    if (neg_year) year = -year;
                }
            }
        } else {
            // Works on a copy of the position, because two numbers alone are not a date: 10-20
            // falls through to the integer 10, and -20 is the next value. In an all-digit date the
            // first number is always the year, as in 2024-3-15, and the second separator must be a
            // hyphen.
            const char* e = d;
            int64_t m = read_digits(e, nullptr);
            if (e < m_end && *e == '-' && e + 1 < m_end && is_digit(e[1])) {
                e++;
                day = read_digits(e, nullptr);
                month = m;
                year = signed_first;
                d = e;
                is_date = true;
            }
        }
        if (is_date) {
            bool has_time = false;
            int64_t secs = 0;
            int32_t nanos = 0;
            int64_t zone = 0;
            // The separator counts only when a digit follows it, so a trailing slash or T is not
            // consumed.
            if (d + 1 < m_end && (*d == '/' || *d == 'T') && is_digit(d[1])) {
                d++;
                read_time_of_day(d, &secs, &nanos);
                has_time = true;
            }
            if (d + 1 < m_end && (*d == '+' || *d == '-') && is_digit(d[1])) {
                bool neg = *d == '-';
                d++;
                int64_t zh = read_digits(d, nullptr);
                int64_t zm = 0;
                if (d + 1 < m_end && *d == ':' && is_digit(d[1])) {
                    d++;
                    zm = read_digits(d, nullptr);
                }
                // Zones are held in minutes: -5:30 gives 5 * 60 + 30 = 330, which is then negated.
                // A Z is consumed and leaves the zone at 0.
                zone = saturated(static_cast<__int128>(zh) * 60 + zm);
                if (neg) zone = -zone;
            } else if (d < m_end && (*d == 'Z' || *d == 'z')) {
                d++;
            }
            m_p = d;
            return make_date(days_from_civil(year, month, day), has_time, secs, nanos, zone);
        }
    }

    // tuple or decimal
    if (c == '.') {
        // Looks for a second dot behind the next digits to tell the two apart: 1.2.3 is a tuple,
        // 1.2 a decimal.
        const char* r = q + 1;
        while (r < m_end && is_digit(*r)) r++;
        if (r < m_end && *r == '.') {
            uint8_t parts[tuple_max] = {0};
            int n = 0;
            const char* t = start;
            // Tuple parts have no sign, so a leading one is skipped.
            if (*t == '+' || *t == '-') t++;
            while (n < tuple_max) {
                int64_t v = read_digits(t, nullptr);
                // Parts above 255 are held at 255 instead of wrapping to a small byte.
                parts[n++] = static_cast<uint8_t>(v > 255 ? 255 : v);
                // A single dot leads to another part even when no digit follows, so 1.2. becomes
                // 1.2.0. Two dots in a row end the tuple before them.
                if (n < tuple_max && t < m_end && *t == '.' &&
                    !(t + 1 < m_end && *(t + 1) == '.')) {
                    t++;
                } else {
                    break;
                }
            }
            Cell v = make_tuple_n(parts, n);
            // With three parts or fewer, the fourth byte holds nothing read from the text and is
            // set to 255.
            if (n <= 3) v.tuple_bytes()[3] = 255;
            m_p = t;
            return v;
        }
        const char* stop;
        double d = read_decimal(start, &stop);
        m_p = stop;
        return make_decimal(d);
    }

    // A digit must follow the e, directly or after a sign. So 1e3 is a decimal, while 5em gives
    // the integer 5 and leaves em for the next value.
    if ((c == 'e' || c == 'E') &&
        (is_digit(next) || ((next == '+' || next == '-') && q + 2 < m_end && is_digit(q[2])))) {
        const char* stop;
        double d = read_decimal(start, &stop);
        m_p = stop;
        return make_decimal(d);
    }

    if ((c == 'x' || c == 'X') &&
        (is_digit(next) || next == '.' ||
         ((next == '+' || next == '-') && q + 2 < m_end && is_digit(q[2])))) {
        const char* stop;
        // The second half is read as a decimal and rounded with halves away from zero, so 10x2.5
        // gives 10x3. There is no hex prefix: 0x10 is the pair of 0 and 10.
        double y = read_decimal(q + 1, &stop);
        m_p = stop;
        double r = std::round(y);
        // Holds the value inside the 64-bit range before the cast, as money does.
        int64_t iy = !(r == r) ? 0 : r >= 9.2233720368547758e18 ? INT64_MAX
                                  : r <= -9.2233720368547758e18 ? INT64_MIN : static_cast<int64_t>(r);
        return make_pair(signed_first, iy);
    }

    m_p = q;
    // The digits saturate at the positive maximum, and negating that stops one short of the
    // smallest integer. This case supplies it, so -9223372036854775808 loads exactly.
    if (negative && overflow) return make_integer(INT64_MIN);
    return make_integer(signed_first);
}

// Splits the name at its slashes and skips empty segments, so a//b has two. As an example, a/2/:b
// gives the word a, the integer 2 and the get-word b. The caller has already removed the marks
// that decide the type of the whole path.
Cell Scanner::path_from(Type type, const char* name, size_t length) {
    Series* s = series_make(SeriesKind::Cells, 4);
    size_t i = 0;
    while (i <= length) {
        size_t j = i;
        while (j < length && name[j] != '/') j++;
        if (j > i) {
            const char* seg = name + i;
            size_t n = j - i;
            Cell v;
            size_t k = (seg[0] == '+' || seg[0] == '-') ? 1 : 0;
            // A sign alone is not a number: k equals n then, and the segment becomes a word.
            bool numeric = k < n;
            for (size_t m = k; m < n; m++) {
                if (!is_digit(seg[m])) numeric = false;
            }
            if (seg[0] == ':' && n > 1) {
                v = make_word(Type::GetWord, intern(seg + 1, n - 1));
            } else if (seg[0] == '\'' && n > 1) {
                v = make_word(Type::LitWord, intern(seg + 1, n - 1));
            } else if (numeric) {
                char buf[32];
                size_t m = n < sizeof buf - 1 ? n : sizeof buf - 1;
                std::memcpy(buf, seg, m);
                buf[m] = 0;
                // strtoll clamps a value outside the 64-bit range to the nearest limit.
                v = make_integer(std::strtoll(buf, nullptr, 10));
            } else {
                v = make_word(Type::Word, intern(seg, n));
            }
            series_append_cell(s, v);
        }
        i = j + 1;
    }
    return make_series_cell(type, s);
}

// Sorts a token by its first and last characters. name and n are narrowed to the bare name, while
// type and path_type are chosen side by side, because only the search for a slash at the end shows
// which of them applies.
Cell Scanner::word_family(const char* start, const char* stop) {
    m_p = stop;
    size_t len = static_cast<size_t>(stop - start);
    if (len == 0) {
        // The token is empty because the character is itself a delimiter. Without this step the
        // cursor would stand still, and the loops in load_text and block_value would meet the same
        // brace forever.
        m_p = start + 1; // a lone closing brace
        return make_none();
    }
    // A single mark such as : or / is a word in its own right. Handling it here means at least two
    // characters remain below, so start[1] and name[n - 1] are valid.
    if (len == 1) return make_word(Type::Word, intern(start, 1));

    Type type;
    const char* name = start;
    size_t n = len;
    Type path_type = Type::Path;
    if (start[0] == '\'') {
        name++;
        n--;
        type = Type::LitWord;
        path_type = Type::LitPath;
        // A closing colon wins over the leading mark, so 'a: is a set-word named a.
        if (name[n - 1] == ':' && n > 1) {
            n--;
            type = Type::SetWord;
        }
    } else if (start[0] == ':' && start[1] == ':') {
        type = Type::Word;
        // Names that start with two colons keep both of them: ::a is a plain word, and ::a: sets
        // the word ::a.
        if (start[len - 1] == ':') {
            n--;
            type = Type::SetWord;
            path_type = Type::SetPath;
        }
    } else if (start[0] == ':') {
        name++;
        n--;
        type = Type::GetWord;
        path_type = Type::GetPath;
        if (name[n - 1] == ':' && n > 1) {
            n--;
            type = Type::SetWord;
        }
    } else if (start[len - 1] == ':') {
        n--;
        type = Type::SetWord;
        path_type = Type::SetPath;
    } else if (start[0] == '/') {
        // The rest of the token, further slashes included, is the refinement's name. The test for
        // a closing colon came earlier, so /a: is a set-word named /a and does not get here.
        if (is_letter(start[1]) || start[1] == '_') {
            size_t rn = len - 1 > static_cast<size_t>(max_name_length) ? max_name_length : len - 1;
            return make_word(Type::Refinement, intern(start + 1, rn));
        }
        type = Type::Word;
    } else {
        type = Type::Word;
    }
    if (n > static_cast<size_t>(max_name_length)) n = max_name_length;
    // A name that still begins with a slash, such as //, is a word and must not be split into a
    // path.
    if (n > 0 && name[0] != '/' && std::memchr(name, '/', n)) {
        return path_from(path_type, name, n);
    }
    return make_word(type, intern(name, n));
}

// Callers have skipped white space and handled square brackets and parentheses, so the cursor
// stands on the first character of some other token. The order of the tests matters: fixed first
// characters, then base-64 data, then numbers, then URLs and emails, with the word family taking
// whatever remains.
Cell Scanner::atom() {
    char c = *m_p;
    switch (c) {
    case '"':
        return quoted_string();
    case '{':
        return braced_string();
    case '#':
        if (peek(1) == '"') return char_literal();
        if (peek(1) == '{') return hex_binary();
        if (peek(1) == '[') return construction();
        return issue();
    case '%':
        return file();
    case '$':
        return money();
    case '<': {
        char n = peek(1);
        // Keeps the operators <, <=, <> and a < before a space as words. Otherwise the text up to
        // the next > is a tag, spaces included; if there is no >, the token is read as a word.
        if (n != 0 && n != '=' && n != '>' && !is_space(n)) {
            const char* q = m_p + 1;
            while (q < m_end && *q != 0 && *q != '>') q++;
            if (q < m_end && *q == '>') {
                Cell v = make_string(m_p + 1, static_cast<size_t>(q - m_p - 1), Type::Tag);
                m_p = q + 1;
                return v;
            }
        }
        return word_family(m_p, token_end(m_p));
    }
    default:
        break;
    }
    // Must come before the number test, which would read the 64 as an integer and stop at the #.
    if (c == '6' && peek(1) == '4' && peek(2) == '#' && (peek(3) == '{' || peek(3) == '"')) {
        return base64_binary();
    }
    char c1 = peek(1);
    // A sign starts a number only when a digit, or a dot and a digit, follows, which leaves + and
    // - usable as words.
    if (is_digit(c) || ((c == '+' || c == '-') && is_digit(c1)) ||
        (c == '.' && is_digit(c1)) ||
        ((c == '+' || c == '-') && c1 == '.' && is_digit(peek(2)))) {
        return number();
    }
    const char* stop = token_end(m_p);
    if (is_letter(c)) {
        size_t len = static_cast<size_t>(stop - m_p);
        if (len <= static_cast<size_t>(max_url_length)) {
            bool url = false, email = false;
            for (const char* q = m_p; q < stop; q++) {
                if (*q == ':' && stop - q >= 3 && q[1] == '/' && q[2] == '/') url = true;
                if (*q == '@') email = true;
            }
            if (url || email) {
                // A URL may hold an @ in its user part, so :// decides when both are found.
                Cell v = make_string(m_p, len, url ? Type::Url : Type::Email);
                m_p = stop;
                return v;
            }
        }
    }
    return word_family(m_p, stop);
}

// Keeps one entry for each open block or paren. An inner series is appended to its parent only
// when it closes; until then the vector holds the sole reference to it.
Cell Scanner::block_value(Type type) {
    m_p++; // opening bracket
    struct Open {
        Series* series;
        Type type;
    };
    std::vector<Open, GcAllocator<Open>> stack;
    stack.push_back({series_make(SeriesKind::Cells, 8), type});
    while (true) {
        Cell v = make_unset();
        // Closing is the default, so at the end of the text each turn closes one more level: [a [b
        // loads as [a [b]].
        bool closed = true;
        if (skip_space()) {
            char c = *m_p;
            // Either closing character ends the innermost open level. The kind of the result comes
            // from the opening one, stored in the entry.
            if (c == ')' || c == ']') {
                m_p++;
            } else if (c == '[' || c == '(') {
                m_p++;
                stack.push_back({series_make(SeriesKind::Cells, 8), c == '[' ? Type::Block : Type::Paren});
                continue;
            } else {
                v = atom();
                closed = v.is_unset();
            }
        }
        if (!closed) {
            series_append_cell(stack.back().series, v);
            continue;
        }
        // Copied out first, because pop_back destroys the entry.
        Open done = stack.back();
        stack.pop_back();
        Cell made = make_series_cell(done.type, done.series);
        if (stack.empty()) return made;
        series_append_cell(stack.back().series, made);
    }
}

// Returns unset at the end of the text and for a closing bracket without an opening one. That
// bracket is consumed, so a caller that goes on makes progress.
Cell Scanner::value() {
    if (!skip_space()) return make_unset();
    char c = *m_p;
    if (c == ')' || c == ']') {
        m_p++;
        return make_unset();
    }
    if (c == '[') return block_value(Type::Block);
    if (c == '(') return block_value(Type::Paren);
    return atom();
}

} // namespace

// cursor is both input and output: calling again with the same variable walks through the text
// value by value. An unset result can mean the end or a stray closing bracket that has been
// passed.
Cell scan_value(const char*& cursor, const char* end) {
    Scanner s(cursor, end);
    Cell v = s.value();
    cursor = s.position();
    return v;
}

LoadResult load_text(const char* text, size_t length) {
    Scanner s(text, text + length);
    Cell block = make_block(8);
    while (s.skip_space()) {
        Cell v = s.value();
        // A closing bracket without an opening one also ends the load; the values before it are
        // kept.
        if (v.is_unset()) break;
        series_append_cell(block.series, v);
    }
    // Makes mold_any_block write a line feed before the closing bracket. Only this outer block
    // gets the flag here, not the blocks nested in it.
    block.series->flags |= SeriesLineEnd;
    LoadResult result{block, make_none(), false};
    Series* ser = block.series;
    // A header is the word tovan, in any case, directly followed by a block at the very start.
    // Without that block the word is ordinary content.
    if (ser->length >= 2 && ser->at(0)->type == Type::Word &&
        names_equal_folded(ser->at(0)->symbol->name, "tovan") && ser->at(1)->type == Type::Block) {
        result.header = *ser->at(1);
        result.has_header = true;
        // The header cell was copied before its slot is removed. result.block refers to the same
        // series, so it loses both entries too.
        series_remove(ser, 0, 2);
    }
    return result;
}

Cell load_block(const char* text, size_t length) { return load_text(text, length).block; }

// Follows strings, comments and brackets without building values. Bracket kinds are not compared:
// only the count of open ones matters, so [a) counts as closed.
bool text_left_open(const char* text, size_t length) {
    const char* p = text;
    const char* end = text + length;
    int64_t depth = 0;
    while (p < end) {
        char c = *p++;
        switch (c) {
        case ';': // a comment runs to the line end
            while (p < end && *p != '\n') p++;
            break;
        case '"': // a quoted string ends at its quote; a line end leaves it open
            while (true) {
                if (p >= end || *p == '\n') return true;
                char q = *p++;
                if (q == '^') {
                    // Steps over the escaped character, so an escaped quote does not end the
                    // string. A line feed is left in place for the test above, which then reports
                    // the string as open.
                    if (p < end && *p != '\n') p++;
                } else if (q == '"') {
                    break;
                }
            }
            break;
        case '{': { // a braced string may span lines and nests
            int64_t braces = 1;
            while (braces > 0) {
                // Unlike a quoted string, a braced one is open only when the text runs out, not at
                // a line end.
                if (p >= end) return true;
                char q = *p++;
                if (q == '^') {
                    if (p < end) p++;
                } else if (q == '{') {
                    braces++;
                } else if (q == '}') {
                    braces--;
                }
            }
            break;
        }
        case '[':
        case '(':
            depth++;
            break;
        case ']':
        case ')':
            // Surplus closing brackets are ignored. If depth could go below zero, the text ] [
            // would end at 0 and its open bracket would go unnoticed.
            if (depth > 0) depth--;
            break;
        default:
            break;
        }
    }
    return depth > 0;
}

} // namespace tovan
