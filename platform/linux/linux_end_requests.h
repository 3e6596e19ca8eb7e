// Signals from outside that would end the runner while a child of it runs or has left
// something behind: the child's box is ended first, the terminal put back, and then the runner
// ends by that same signal, as it would have without them.
#pragma once

/// At the program's start: the file size signal (XFSZ) is ignored from here on, so that a write
/// past the size limit the judge set (ulimit -f) fails with EFBIG, told as a full disk, and does
/// not end the program with nothing said; whether it was ignored before is kept for the end
/// requests.
void linux_end_requests_start();

/// Catches the end requests (HUP, QUIT, TERM, USR1, USR2, XCPU, XFSZ, VTALRM, PROF); a request
/// that was ignored when this program started stays ignored. A request that comes calls undo
/// (async-signal-safe: it ends what this program started), then ends this program by it. They
/// stay caught until linux_end_requests_release(); calling it again while they are caught does
/// nothing.
void linux_end_requests_catch(void (*undo)());

/// Gives the requests their earlier handling back.
void linux_end_requests_release();

/// Holds the requests back (while the child's id is not yet known), and lets them through.
void linux_end_requests_hold();
void linux_end_requests_deliver();

/// Ends this program by signal, with the signal's default action (a core dump where it makes
/// one); a status of 128 + signal if the signal does not end it.
[[noreturn]] void linux_end_by_signal(int signal);
