// The one way the firmware upgrade tool pauses a thread. The pause goes
// through a replaceable function so that tests can run paced sequences on
// virtual time. A pause may also be ended early by a stop flag, so that a
// long job stops within moments of a Cancel.
#pragma once

#include <atomic>

namespace stdext {

// Suspends the calling thread for `ms` milliseconds (through the installed
// sleep function; by default a real sleep).
void sleep_ms(unsigned ms);

// Installs the sleep function; null restores the real sleep. Returns the
// previous one.
using sleep_fn = void (*)(unsigned ms);
sleep_fn set_sleep_function(sleep_fn sleeper);

// Suspends the calling thread for `ms` milliseconds, or until `stop` is
// true and wake_sleepers has been called since. True when the pause ran to
// its end with `stop` still false. With a sleep function installed it
// pauses through that function and then looks at `stop`.
bool sleep_ms_unless(unsigned ms, const std::atomic<bool>& stop);

// Wakes every sleep_ms_unless, which then looks at its stop flag. Call it
// after setting a flag.
void wake_sleepers();

}  // namespace stdext
