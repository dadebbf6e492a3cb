// quit, halt, recycle, stats, and the natives that only answer a fixed value:
// protection, cloaking and line-marker natives hand back their argument;
// port and browser settings answer none; the link and input tests answer
// a constant truth value.
#include "natives/System.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Memory.h"

namespace tovan {

namespace {

// quit/return n ends with status n (its low byte, as the host keeps it);
// a plain quit and halt end with 0.
[[noreturn]] void end_process(Cell&, Cell* args, int count) {
    int status = 0;
    if (count >= 2 && args[0].type == Type::Logic && args[0].c && args[1].type == Type::Integer) {
        status = static_cast<int>(static_cast<uint64_t>(args[1].c) & 0xFF);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

void native_recycle(Cell& out, Cell*, int) {
    mem_collect();
    out = make_none();
}

void first_argument(Cell& out, Cell* args, int) { out = args[0]; }
void answer_none(Cell& out, Cell*, int) { out = make_none(); }
void answer_true(Cell& out, Cell*, int) { out = make_logic(true); }
void answer_false(Cell& out, Cell*, int) { out = make_logic(false); }

const NativeBinding bindings[] = {
    {"quit", end_process},          {"halt", end_process},        {"recycle", native_recycle},
    {"stats", answer_none},         {"protect", first_argument},  {"unprotect", first_argument},
    {"encloak", first_argument},    {"decloak", first_argument},  {"stylize", first_argument},
    {"new-line", first_argument}, {"entab", first_argument},
    {"detab", first_argument},      {"path", first_argument},     {"alias", first_argument},
    {"secure", first_argument},     {"hide", first_argument},     {"read-io", answer_none},
    {"write-io", answer_none},      {"update", answer_none},      {"query", answer_none},
    {"access-os", answer_none},     {"browse", answer_none},      {"set-browser-path", answer_none},
    {"do-browser", answer_none},    {"get-modes", answer_none},   {"set-modes", answer_none},
    {"create-link", answer_none},   {"trace", answer_none},       {"view", answer_none},
    {"layout", answer_none},        {"script?", answer_true},
    {"new-line?", answer_false},    {"input?", answer_false},     {"connected?", answer_false},
};

} // namespace

NativeGroup system_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
