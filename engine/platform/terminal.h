// The terminal under the engine's standard input, for the one question whose
// answer must not show: the password.
//
// Callers: the password sources (engine/crypto/password.cpp).
#pragma once

#include <cstddef>

// 1 when descriptor fd is a terminal.
int platform_is_terminal(int fd);

// Turns the echo of the terminal at descriptor fd off (and drops what was
// typed ahead), before the question is shown.  0, or -1 when fd is no
// terminal whose echo can be switched.
int platform_hide_input(int fd);
// Then reads one line from it into line (at most size - 1 characters,
// without the line end; the rest of a longer line is read and dropped) and
// turns the echo back on.  The count of characters, or -1 when no line came
// (end of input, or the terminal could not be read).
int platform_read_hidden_line(char *line, std::size_t size);

// Turns the echo back on if a hidden read is under way: for the fatal-signal
// handler, which ends the process in the middle of one.
void platform_restore_terminal();
