// The one way the firmware upgrade tool pauses a thread. The pause goes
// through a replaceable function so that tests can run paced sequences on
// virtual time.
#pragma once

namespace stdext {

// Suspends the calling thread for `ms` milliseconds (through the installed
// sleep function; by default a real sleep).
void sleep_ms(unsigned ms);

// Installs the sleep function; null restores the real sleep. Returns the
// previous one.
using sleep_fn = void (*)(unsigned ms);
sleep_fn set_sleep_function(sleep_fn sleeper);

}  // namespace stdext
