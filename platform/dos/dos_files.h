// The DOS file services' start: the program's own critical-error handler.
#pragma once

/// Installs the INT 24h handler that fails the operation instead of asking the user.
void dos_files_start();
