// `wait`: pauses the evaluator while window events keep flowing, and the
// hooks through which the window layer lends it its event loop.
#pragma once

#include "natives/Native.h"

namespace tovan {

// What the window layer supplies. Until it is installed there are no
// windows: pumping does nothing and the event loop has nothing to wait for.
struct EventLoop {
    void (*pump_pending)() = nullptr;     // handle the events already queued, then return
    bool (*popup_open)() = nullptr;       // the screen face holds a pop-up window
    void (*run_popup)() = nullptr;        // the modal wait of that pop-up
    void (*run_until_closed)() = nullptr; // the event loop, until no window is left
    // The clock waits run on and its sleep (a virtual clock off-screen);
    // without them, the system's steady clock and a real sleep.
    int64_t (*now_ms)() = nullptr;
    void (*sleep_ms)(int64_t ms) = nullptr;
};

void install_event_loop(const EventLoop& loop);
// Sleeps for the given milliseconds in rounds of at most 10 ms, handling
// window events between rounds.
void wait_milliseconds(int64_t ms);

// wait
NativeGroup wait_natives();

} // namespace tovan
