// Ctrl-C at the console: the signal handler only sets a flag, and the
// evaluator looks at it where it is safe to stop (block evaluation, waits).
#pragma once

#include <csignal>

namespace tovan {

extern volatile std::sig_atomic_t g_interrupt_pending;

// Makes SIGINT set the flag instead of ending the process. Blocking reads are
// not restarted, so a read in progress returns with EINTR.
void interrupt_install_handler();

inline bool interrupt_pending() { return g_interrupt_pending != 0; }
inline void interrupt_clear() { g_interrupt_pending = 0; }

} // namespace tovan
