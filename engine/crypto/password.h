// Where the password of encrypted members comes from, and how long it is
// kept.
//
// Sources, in this order: the command line (-P PASSWORD, or --password-file
// FILE, whose first line is the password; the later of the two wins), the
// environment variable KEXTRA_PASSWORD, and a question on the terminal when
// the standard input is one (asked once per archive, and again for a member
// the password does not fit).  The environment and the terminal are
// consulted only when the program enabled them (the command-line tools do;
// the setup program and the tests' own calls do not).  The password lives in
// one fixed buffer of this unit, is never printed or written anywhere, and
// is cleared at the end of each engine call (a terminal answer also when
// the next archive asks for its own).
//
// Owns PasswordState.  Callers: the option parser (engine.cpp), the
// command-line main, the member check and the decryption of a member.
#pragma once

#include <cstddef>

// Enables the environment variable and the terminal question for every
// later engine call.
void enable_interactive_passwords();

// Option parsing: -P takes value (the entry is copied and then cleared in
// the vector), --password-file takes the file's name.
void password_from_command_line(char *value);
void password_from_file(const char *path);

// Forgets every password and source of the call (start and end of an engine
// call).
void clear_passwords();

// 1 when some source may give a password for this call: an encrypted member
// is then taken instead of being skipped as unsupported.
int password_source_available();

// The password for the member being extracted.  With again 0 it is the
// archive's password (read or asked for at the first need); with again 1 the
// previous one did not fit and the terminal, if it is the source, is asked
// once more.  Returns the password (length in *length), or nullptr when no
// password came (none given, or again 1 from a source that cannot be asked
// twice).
const char *member_password(int again, std::size_t *length);
// 1 when member_password(1, ...) may give another password.
int password_can_ask_again();
