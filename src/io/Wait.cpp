// wait over ports, numbers, times and blocks. A port waits for the playing
// time its `state` holds; a number waits seconds, a time its milliseconds;
// none handles pending window events once; a block at its tail runs the
// window event loop; anything else returns at once.
#include "io/Wait.h"

#include <chrono>
#include <cstdint>
#include <cmath>
#include <thread>

#include "core/Context.h"
#include "core/PortMark.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/Errors.h"

namespace tovan {

namespace {

EventLoop g_loop;

void pump_pending() {
    if (g_loop.pump_pending) g_loop.pump_pending();
}

void native_wait(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    out = make_none();
    switch (v.type) {
    case Type::Integer:
        if (v.as_integer() > 0) {
            int64_t seconds = v.as_integer();
            // The product would overflow for huge values, so those wait for INT64_MAX milliseconds
            // instead.
            wait_milliseconds(seconds > INT64_MAX / 1000 ? INT64_MAX : seconds * 1000);
        }
        return;
    case Type::Decimal:
        if (v.as_decimal() > 0) {
            double ms = v.as_decimal() * 1000.0;
            // 9.2e18 lies just below INT64_MAX, so llround gets a value it can represent. 0.25
            // waits 250 ms; 0.0004 rounds to 0, which still handles pending events once.
            wait_milliseconds(ms >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(std::llround(ms)));
        }
        return;
    case Type::Time: {
        int64_t ms = v.b * 1000 + v.aux / 1000000;
        if (ms > 0) wait_milliseconds(ms);
        return;
    }
    case Type::None:
    case Type::Unset:
        pump_pending();
        return;
    case Type::Block:
        if (v.series && v.index >= v.series->length) {
            // An open pop-up comes first: its modal wait runs in place of the main event loop.
            if (g_loop.popup_open && g_loop.popup_open()) {
                if (g_loop.run_popup) g_loop.run_popup();
            } else if (g_loop.run_until_closed) {
                g_loop.run_until_closed();
            }
        }
        return;
    case Type::Object:
        if (is_port(v)) {
            Cell* state = context_find(v.context, intern("state"));
            if (state && state->type == Type::Integer && state->as_integer() > 0) {
                wait_milliseconds(state->as_integer());
            }
        }
        return;
    default:
        return;
    }
}

const NativeBinding bindings[] = {{"wait", native_wait}};

} // namespace

void install_event_loop(const EventLoop& loop) { g_loop = loop; }

namespace {

// The clock and the sleep must belong together: if a virtual clock advances just through its own
// sleep, pairing it with the real one would keep wait_milliseconds looping.
int64_t now_ms() {
    if (g_loop.now_ms) return g_loop.now_ms();
    using clock = std::chrono::steady_clock;
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now().time_since_epoch()).count();
}

void sleep_ms(int64_t ms) {
    if (g_loop.sleep_ms) g_loop.sleep_ms(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// Time is measured from the start, so time spent in event handlers counts towards the wait. If
// events take no time, 25 ms is slept as 10, 10 and 5.
void wait_milliseconds(int64_t ms) {
    int64_t start = now_ms();
    for (;;) {
        // Events and the interrupt check come before the time test, so even a wait of 0 does both
        // once, and a very long wait can still be stopped.
        pump_pending();
        stop_if_interrupted();
        int64_t passed = now_ms() - start;
        if (passed >= ms) return;
        int64_t round = ms - passed < 10 ? ms - passed : 10;
        sleep_ms(round);
    }
}

NativeGroup wait_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
