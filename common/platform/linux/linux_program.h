// The child program on Linux: what the other files of the layer need of it.
#pragma once

/// Ends every process that a child started and that is still running: descendants, also
/// those that left for a session or process group of their own, and daemons. Waits until
/// none is left. Does nothing when no child was ever started.
void linux_end_descendants();
