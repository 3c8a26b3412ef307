# Cross build for 32-bit Windows with Debian's mingw-w64 (i686, the posix
# thread model).  The C and C++ runtimes and winpthread are linked statically,
# so the programs need no DLL beyond Windows' own.  Programs built here run
# on Linux through the Wine wrapper that cmake/wine.cmake sets up.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KEX_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KEX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KEX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KEX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KEX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
