// Forced into every unit of the engine, kextra.exe and SETUP.EXE in the
// Windows build (cmake/size.cmake), before anything else.
//
// - The members of std::string are compiled into the units that use them,
//   instead of being taken from the C++ library's explicit instantiation, an
//   object file of some 33 KB that the linker can only take whole (with
//   unwind tables for every member).  Built here, each member that is
//   called is kept once and the others are dropped.  The value -1 turns off
//   the library's extern template declarations of std::string alone; every
//   other template stays as the library declares it, and the code is the
//   same header code either way.
// - printf and its family are msvcrt's own instead of mingw-w64's
//   reimplementation (some 26 KB with its floating-point conversion).  Every
//   format the programs use (%s, %c, %d, %u, %ld, %lu, %o, %x, %X with
//   flags, width and precision, and PRIu64, which is I64u here) prints the
//   same bytes in both; the compiler checks each format against msvcrt's
//   conversions (-Wformat), so one that msvcrt lacks (%zu, %hhu) fails the
//   build.  The C++ library's configuration asks for mingw-w64's printf
//   whatever the command line says, hence the switch after it.
#ifndef KEX_LEAN_WINDOWS_H
#define KEX_LEAN_WINDOWS_H
#ifdef __cplusplus
#include <bits/c++config.h>
#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE -1
#undef __USE_MINGW_ANSI_STDIO
#define __USE_MINGW_ANSI_STDIO 0
#endif
#endif
