// The C++ runtime's failure paths, allocation, static guards and exception
// entry points, and the processor's feature word, for SETUP.EXE, smaller
// than the static libraries' own: linked
// into the setup program only (cmake/size.cmake).  The linker takes no
// archive member for a symbol already defined, so these take the place of
// the library's.
//
// The setup program catches no exception, so every throw of the standard
// library (a failed allocation inside std::string or std::vector, a length
// beyond max_size()) ended in std::terminate and abort().  The library's
// versions get there through the exception machinery and the verbose
// terminate handler, which prints the exception's demangled type to the
// standard error stream; a GUI program has no such stream, and the handler
// alone links in the whole C++ demangler (some 46 KB) and the helpers'
// exception classes with a second string implementation (some 40 KB).  The
// exception machinery itself brings the unwinder and, through its locks,
// winpthread (some 60 KB together).  These definitions abort at once: the
// same end of the process with the same status.  kextra.exe, whose
// standard error stream is read, keeps the library's handler.
#include <windows.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "cpu_features.h"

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

// --- Allocation ----------------------------------------------------------
//
// The library's operator new throws std::bad_alloc when malloc fails and no
// new-handler frees memory; the setup catches none, so the process ends in
// abort() as above.  Its nothrow forms catch that exception and return null.
// These do the same without the exception: abort() where the library's
// would throw, null where its nothrow forms would catch.

namespace
{
// malloc until it succeeds or no new-handler is left to free memory.
void *allocate(std::size_t size)
{
    if (size == 0)
        size = 1;
    for (;;) {
        void *block = std::malloc(size);
        if (block)
            return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            return nullptr;
        handler();
    }
}

void *allocate_or_abort(std::size_t size)
{
    void *block = allocate(size);
    if (!block)
        std::abort();
    return block;
}
} // namespace

void *operator new(std::size_t size)
{
    return allocate_or_abort(size);
}
void *operator new[](std::size_t size)
{
    return allocate_or_abort(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size);
}
void operator delete(void *block) noexcept
{
    std::free(block);
}
void operator delete[](void *block) noexcept
{
    std::free(block);
}
void operator delete(void *block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void *block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete(void *block, const std::nothrow_t &) noexcept
{
    std::free(block);
}
void operator delete[](void *block, const std::nothrow_t &) noexcept
{
    std::free(block);
}

// --- Function-local statics --------------------------------------------
//
// The guard of a static initialised at run time (the code around it tests
// byte 0, set once the object is built).  The library's guard takes
// winpthread's mutex and condition variable; this one keeps the claim in the
// guard itself: byte 1 is set by the thread that builds the object (its id
// in bytes 4 to 7), and the others yield until byte 0 is set or the claim is
// dropped by an initialiser that did not finish.  A thread that meets its
// own claim (an initialiser that needs its own object) ends the process, as
// the library's guard does through std::terminate.

namespace
{
struct Guard {
    volatile char done;
    volatile char claimed;
    char unused[2];
    volatile DWORD owner;
};
static_assert(sizeof(Guard) == 8, "the guard is 64 bits");
} // namespace

extern "C" int __cxa_guard_acquire(Guard *guard)
{
    const DWORD self = GetCurrentThreadId();
    for (;;) {
        if (__atomic_load_n(&guard->done, __ATOMIC_ACQUIRE))
            return 0;
        char free_claim = 0;
        if (__atomic_compare_exchange_n(&guard->claimed, &free_claim, 1, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
            guard->owner = self;
            return 1;
        }
        if (guard->owner == self)
            std::abort();
        SwitchToThread();
    }
}

extern "C" void __cxa_guard_release(Guard *guard)
{
    __atomic_store_n(&guard->done, 1, __ATOMIC_RELEASE);
}

extern "C" void __cxa_guard_abort(Guard *guard)
{
    guard->owner = 0;
    __atomic_store_n(&guard->claimed, 0, __ATOMIC_RELEASE);
}

// --- The exception runtime ---------------------------------------------
//
// Nothing in the setup throws: the code is built without exceptions and
// every throw of the library goes through the helpers above, which abort.
// Library code that cleans up during an unwinding (std::string's
// constructors, for one) still names the runtime's entry points; as no
// exception is ever raised, no unwinder walks the stack and these are
// never reached.  Should one be, the process ends as an uncaught exception
// ends it.
extern "C" {
void *__cxa_begin_catch(void *)
{
    std::abort();
}
void __cxa_end_catch()
{
    std::abort();
}
void __cxa_rethrow()
{
    std::abort();
}
void _Unwind_Resume(void *)
{
    std::abort();
}
int __gxx_personality_v0()
{
    std::abort();
}
}

// --- The processor's features ------------------------------------------
//
// The dispatch of inflate and of the CRC-32 asks __builtin_cpu_supports,
// which reads the feature word of __cpu_model after __cpu_indicator_init
// has filled it.  The compiler's runtime brings the processor-model tables
// of every vendor along (5.6 KB); SETUP.EXE fills the word itself from
// tools/cpu_features.h, bit for bit as the runtime does (tests/windows
// compares them).  The vendor, model and second feature word are not
// filled: nothing here asks __builtin_cpu_is, and a question of a feature
// of that second word names __cpu_features2, whose definition would bring
// the runtime's member back and fail the link on the duplicates.

extern "C" {
struct CpuModel {
    unsigned int vendor;
    unsigned int type;
    unsigned int subtype;
    unsigned int features[1];
};
CpuModel __cpu_model;

int __cpu_indicator_init()
{
    __cpu_model.features[0] = cpu_feature_word();
    return 0;
}
}
