// Writing values: print and prin form (reducing blocks first), probe molds
// and returns its argument; mold and form return strings.
#include "natives/Output.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/Series.h"
#include "eval/Eval.h"
#include "text/Molder.h"

namespace tovan {

namespace {

// Only a block is reduced; a paren or any other value is formed as it stands. The text is written
// by its size, so a zero byte inside it does not cut the output short.
void write_formed(const Cell& value, bool line_end) {
    Cell v = value.type == Type::Block ? reduce_value(value) : value;
    std::string text = mold_text(v, MoldMode::Form);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (line_end) std::fputc('\n', stdout);
    std::fflush(stdout);
}

void native_print(Cell& out, Cell* args, int) {
    write_formed(args[0], true);
    out = make_none();
}

void native_prin(Cell& out, Cell* args, int) {
    write_formed(args[0], false);
    out = make_none();
}

// Unlike print, a block is shown unreduced, and the argument itself is the result, so probe can
// sit inside a larger expression.
void native_probe(Cell& out, Cell* args, int) {
    std::string text = mold_text(args[0]);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    out = args[0];
}

void native_mold(Cell& out, Cell* args, int count) {
    out = mold_to_string(args[0], MoldMode::Mold);
    // /only drops the outer brackets of a block or paren
    if (refinement_used(args, count, 1) && is_any_block(args[0].type) && out.series->length > 1) {
        Series* s = out.series;
        series_remove(s, s->length - 1, 1);
        series_remove(s, 0, 1);
    }
}

void native_form(Cell& out, Cell* args, int) { out = mold_to_string(args[0], MoldMode::Form); }

// Values other than integers, chars and decimals, and a NaN decimal, leave n at 0 and give
// 00000000.
void native_to_hex(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    uint32_t n = 0;
    if (v.type == Type::Integer || v.type == Type::Char) {
        // Keeps the low 32 bits: -1 gives FFFFFFFF and 4294967296 gives 00000000.
        n = static_cast<uint32_t>(static_cast<uint64_t>(v.c));
    } else if (v.type == Type::Decimal && v.dec == v.dec) {
        double r = std::round(v.dec);
        // Casting a double outside the int64 range is undefined, so both ends, infinities
        // included, are settled first, with the low 32 bits of the largest and smallest int64.
        if (r >= 9.2233720368547758e18) n = 0xFFFFFFFFu;
        else if (r <= -9.2233720368547758e18) n = 0;
        else n = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(r)));
    }
    char buf[16];
    // A 32-bit value padded to eight digits always fills exactly the 8 characters taken below.
    std::snprintf(buf, sizeof buf, "%08X", n);
    out = make_string(buf, 8, Type::Issue);
}

const NativeBinding bindings[] = {
    {"print", native_print}, {"prin", native_prin}, {"probe", native_probe},
    {"mold", native_mold},   {"form", native_form}, {"to-hex", native_to_hex},
};

} // namespace

NativeGroup output_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
