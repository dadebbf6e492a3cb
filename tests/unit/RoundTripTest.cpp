// Mold then load: every value the scanner makes of these texts reads back to
// a value that molds to the same text.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/Series.h"
#include "text/Molder.h"
#include "text/Scanner.h"

using namespace tovan;

namespace {

// Checks that molding and loading are stable against each other, on a fixed table of literals and
// on generated ones. Both tests go through expect_round_trip, which loads a text, molds the
// resulting values, loads that molded text again and molds once more. The two molded forms have to
// match, and so do the value counts. The values are molded one per line, so neighbours stay apart
// when the result is scanned again.
std::string mold_each(const Cell& block) {
    std::string out;
    for (int64_t i = 0; i < block.series->length; i++) {
        out += mold_text(*block.series->at(i));
        out += '\n';
    }
    return out;
}

// The source text is not compared with the molded text, so a literal may mold to another spelling
// than it was written in. The count check catches a value that splits in two or disappears on the
// second load.
void expect_round_trip(const std::string& text) {
    Cell first = load_block(text.data(), text.size());
    std::string molded = mold_each(first);
    Cell second = load_block(molded.data(), molded.size());
    EXPECT_EQ(first.series->length, second.series->length) << text << " -> " << molded;
    EXPECT_EQ(molded, mold_each(second)) << text;
}

class RoundTrip : public testing::TestWithParam<const char*> {};

TEST_P(RoundTrip, MoldLoadsBackToTheSameText) { expect_round_trip(GetParam()); }

// One string holds several related literals, so a failure names the group and shows its molded
// form. The rows lean on edges: both ends of the 64-bit integer range, braces and carets inside
// strings, a one-nanosecond time, the years 0 and 9999, and a leap day.
INSTANTIATE_TEST_SUITE_P(
    Values, RoundTrip,
    testing::Values("{}{} {a}b{} {^{^}}{^{} {^@x}",
                    "0 -1 9223372036854775807 -9223372036854775808",
                    "1.0 0.1 -2.5 1e20 1.5e-7 100.0 .5",
                    "#\"a\" #\"^\"\" #\"^/\" #\"^(tab)\" #\"^(null)\" #\"^~\"",
                    "1.2.3 255.255.255.0 1.2.3.4.5.6.7.8.9.10 #FF8000",
                    "10x20 -3x-4 0x0",
                    "\"abc\" \"a^/b\" {has \"quotes\"} {a{b}c} {a^}b \"} \"^^\" {}",
                    "\"1234567890123456789012345678901234567890123456789012\"",
                    "#{} #{00FF10} 64#{SGVsbG8=}",
                    "[] [a [b (c)] d] (1 2) [[[[]]]]",
                    "a a: :a 'a /ref a/b/2 :a/b a/b: 'a/b /a/b",
                    "%file %dir/file.txt http://example.com/x?y=1 joe@example.com #issue <tag attr=1>",
                    "12:30 12:30:15.5 0:00 100:00 1:00PM 0:00:00.000000001",
                    "15-Jan-2011 2011-01-15T10:30:00Z 15-Jan-2011/10:30+8:00 1-Jan-2011/16:39:07-8:00",
                    "1-Jan-0000 31-Dec-9999/23:59:59.5 29-Feb-2000/0:00",
                    "$1.50 $0.00 -$5.00 $1.999 $123456789.12",
                    "tovan [title: \"x\"] print 1",
                    "#[none] #[true] #[false]"));

// Generated values of the kinds that read back, from random parts.
TEST(RoundTripRandom, GeneratedLiterals) {
    std::mt19937_64 rng(42);
    // Both bounds are inclusive: num(1, 28) takes the remainder by 28, giving 0 to 27, and adds 1.
    auto num = [&](int64_t lo, int64_t hi) {
        return lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1));
    };
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string text;
    for (int i = 0; i < 3000; i++) {
        char buf[160];
        switch (i % 7) {
        // The cast reinterprets the full 64-bit draw as signed, so negative integers occur as
        // well.
        case 0: std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(rng())); break;
        case 1: std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(num(-1000000, 1000000)) / 977.0); break;
        case 2:
            // Days stop at 28 so that the date exists in any month. The zone's minutes are a
            // multiple of 15, from 0 to 45.
            std::snprintf(buf, sizeof buf, "%lld-%s-%lld/%lld:%02lld:%02lld%+lld:%02lld",
                          static_cast<long long>(num(1, 28)), months[num(0, 11)],
                          static_cast<long long>(num(1000, 2999)), static_cast<long long>(num(0, 23)),
                          static_cast<long long>(num(0, 59)), static_cast<long long>(num(0, 59)),
                          static_cast<long long>(num(-12, 12)), static_cast<long long>(num(0, 3) * 15));
            break;
        case 3: std::snprintf(buf, sizeof buf, "%lld.%lld.%lld", static_cast<long long>(num(0, 255)),
                              static_cast<long long>(num(0, 255)), static_cast<long long>(num(0, 255))); break;
        case 4: std::snprintf(buf, sizeof buf, "$%lld.%02lld", static_cast<long long>(num(0, 99999)),
                              static_cast<long long>(num(0, 99))); break;
        case 5: std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(num(0, 500)),
                              static_cast<long long>(num(0, 59)), static_cast<long long>(num(0, 59)),
                              static_cast<long long>(num(0, 999))); break;
        default: {
            std::string s = "\"";
            int n = static_cast<int>(num(0, 70));
            // Byte 0 is left out because the text later passes through %s and strlen, which stop
            // there. At most 70 bytes plus two quotes fit easily in buf.
            for (int k = 0; k < n; k++) s += static_cast<char>(num(1, 255));
            // bytes that would end or escape the literal are replaced
            for (size_t k = 1; k < s.size(); k++) {
                if (s[k] == '"' || s[k] == '^') s[k] = 'x';
            }
            s += "\"";
            std::snprintf(buf, sizeof buf, "%s", s.c_str());
        }
        }
        std::string one(buf, std::strlen(buf));
        expect_round_trip(one);
        // The checks are non-fatal expectations, so the loop has to stop itself after the first
        // bad literal.
        if (HasFailure()) return;
    }
}

} // namespace
