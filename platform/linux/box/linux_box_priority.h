// The runner and the keeper before the program on their core: a program that keeps every core
// it may use busy (thousands of threads) must not hold back the tick that ends it, nor the kill.
#pragma once

/// Lets the calling process run before the program whenever it is ready to: the real-time
/// policy at its lowest priority where the system allows it, else a short slice of the normal
/// policy; nothing it starts inherits either. Keeps what the process had, for
/// linux_priority_lower(). Only async-signal-safe calls: the keeper calls it.
void linux_priority_raise();

/// Puts back what the calling process had before linux_priority_raise().
void linux_priority_lower();
