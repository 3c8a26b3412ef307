// The C++ runtime's failure paths for SETUP.EXE, smaller than the static
// library's own: linked into the setup program only (cmake/size.cmake).
//
// The setup program catches no exception, so every throw of the standard
// library (a failed allocation inside std::string or std::vector, a length
// beyond max_size()) ends in std::terminate and abort().  The library's
// versions get there through the exception machinery and the verbose
// terminate handler, which prints the exception's demangled type to the
// standard error stream; a GUI program has no such stream, and the handler
// alone links in the whole C++ demangler (some 46 KB) and the helpers'
// exception classes with a second string implementation (some 40 KB).  These
// definitions take the place of the library's (the linker takes no archive
// member for a symbol already defined) and abort at once: the same end of
// the process with the same status.  kextra.exe, whose standard error
// stream is read, keeps the library's handler.
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

namespace __gnu_cxx
{
void __verbose_terminate_handler()
{
    std::abort();
}
} // namespace __gnu_cxx

namespace std
{
void __throw_bad_alloc()
{
    std::abort();
}
void __throw_bad_array_new_length()
{
    std::abort();
}
void __throw_length_error(const char *)
{
    std::abort();
}
void __throw_logic_error(const char *)
{
    std::abort();
}
void __throw_out_of_range(const char *)
{
    std::abort();
}
void __throw_out_of_range_fmt(const char *, ...)
{
    std::abort();
}
void __throw_invalid_argument(const char *)
{
    std::abort();
}
} // namespace std
