// Numeric natives and conversions at the edges of the double range: domain
// errors give not-a-number or infinite decimals, and NaN or infinite input
// never reaches an integer conversion unguarded.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "natives/Convert.h"
#include "natives/Numeric.h"
#include "text/Molder.h"
#include "ValueText.h"

namespace tovan {
namespace {

// Calls a native straight from its binding group, without the table or argument gathering, so the
// caller supplies the full slot layout, unused flags included: arcsine gets its number and a none.
// The slots are a copy that the native may change freely. An unknown name records a failure and
// gives none, and the test goes on.
Cell run(const char* name, test::CellList slots) {
    NativeGroup group = numeric_natives();
    for (int i = 0; i < group.count; i++) {
        if (std::string(group.entries[i].name) != name) continue;
        Cell out = make_none();
        group.entries[i].fn(out, slots.data(), static_cast<int>(slots.size()));
        return out;
    }
    ADD_FAILURE() << "no native " << name;
    return make_none();
}

// Inside this namespace the name hides the C library function nan.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(Numeric, DomainErrorsGiveSpecialDecimals) {
    EXPECT_TRUE(std::isnan(run("square-root", {make_integer(-1)}).dec));
    EXPECT_TRUE(std::isnan(run("arcsine", {make_integer(2), make_none()}).dec));
    EXPECT_TRUE(std::isnan(run("log-10", {make_decimal(-1)}).dec));
    // isinf accepts both signs, so the sign is tested separately: the logarithm of 0 must be
    // negative infinity.
    Cell log0 = run("log-e", {make_integer(0)});
    EXPECT_TRUE(std::isinf(log0.dec) && log0.dec < 0);
    EXPECT_TRUE(std::isinf(run("exp", {make_decimal(1e308)}).dec));
}

// round's slots: n, /even, /down, /half-down, /floor, /ceiling,
// /half-ceiling, /to and its scale.
test::CellList round_slots(const Cell& n, int flag = -1, const Cell& scale = make_none()) {
    // flag is a slot number, so 4 sets /floor, and -1 sets none. A scale of type none means that
    // /to is left out.
    test::CellList slots(9, make_none());
    slots[0] = n;
    if (flag >= 0) slots[flag] = make_logic(true);
    if (scale.type != Type::None) {
        slots[7] = make_logic(true);
        slots[8] = scale;
    }
    return slots;
}

TEST(Numeric, RoundingSpecialDecimals) {
    EXPECT_EQ(mold_text(run("round", round_slots(make_decimal(nan)))), "0");
    EXPECT_EQ(mold_text(run("round", round_slots(make_decimal(inf)))), "9223372036854775807");
    // Without a scale the result is an integer, so infinities end at the 64-bit limits and NaN
    // becomes 0.
    EXPECT_EQ(mold_text(run("round", round_slots(make_decimal(-inf), 4))), "-9223372036854775808");
    // A decimal scale keeps the result decimal, so NaN survives here.
    EXPECT_TRUE(
        std::isnan(run("round", round_slots(make_decimal(nan), -1, make_decimal(0.5))).dec));
    EXPECT_EQ(mold_text(run("round", round_slots(make_time(5, 0), -1, make_decimal(nan)))), "0:00");
    EXPECT_EQ(mold_text(run("round", round_slots(make_money(10000), -1, make_decimal(inf)))),
              "$0.00");
}

TEST(Numeric, ConversionsOfSpecialDecimals) {
    auto to = [](Type target, double d) {
        Cell out;
        convert_to(out, target, make_decimal(d));
        return mold_text(out);
    };
    EXPECT_EQ(to(Type::Integer, nan), "0");
    EXPECT_EQ(to(Type::Integer, -inf), "-9223372036854775808");
    EXPECT_EQ(to(Type::Time, nan), "0:00");
    EXPECT_EQ(to(Type::Money, nan), "$0.00");
    // This is the largest 64-bit integer divided by 10000, 922337203685477.5807, shown with two
    // decimals.
    EXPECT_EQ(to(Type::Money, inf), "$922337203685477.58");
    EXPECT_EQ(to(Type::Pair, nan), "0x0");
    EXPECT_EQ(to(Type::Tuple, inf), "255.255.255");
}

} // namespace
} // namespace tovan
