// The SIGINT flag and its handler.
#include "platform/Interrupt.h"

#include <signal.h>

namespace tovan {

volatile std::sig_atomic_t g_interrupt_pending = 0;

namespace {

void on_interrupt(int) { g_interrupt_pending = 1; }

} // namespace

void interrupt_install_handler() {
    struct sigaction action{};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocking read returns
    sigaction(SIGINT, &action, nullptr);
}

} // namespace tovan
