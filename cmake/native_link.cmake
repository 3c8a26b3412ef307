# The native kextra's link, for a short start-up and few resident pages.
# Included by the top-level CMakeLists.txt before the engine's libraries are
# found; the Windows cross build is left as it is.
#
# A short run of kextra (one small archive) spent most of its time in the
# dynamic loader, mapping and relocating the shared libraries, and most of
# its resident memory was their pages.  So, where the options allow:
#
# - KEX_STATIC_LINK: libstdc++ and libgcc are linked from their static
#   archives; the linker takes only the objects that kextra uses.  libc
#   stays shared.  Off in the sanitizer and fuzz builds, whose runtimes
#   expect the shared C++ library.
# - KEX_STATIC_METHOD_LIBRARIES (off by default): the libraries of the
#   methods read through them (libbz2, liblzma, libzstd) from their static
#   archives too, where the system has them.  They decode untrusted archive
#   data, so by default they stay the system's shared libraries and their
#   security updates reach kextra without a rebuild; linked statically they
#   save some 0.13 ms of start-up.
# - KEX_LAZY_LIBCRYPTO: libcrypto, which only WinZip AES members need, is
#   not linked but opened by its soname when the first of them is decrypted
#   (engine/platform/lazy_libcrypto.cpp).  It stays the system's shared
#   library, so that its security updates still reach kextra; the Debian
#   package depends on the package that ships it.
if(WIN32)
  set(KEX_STATIC_LINK OFF)
  set(KEX_STATIC_METHOD_LIBRARIES OFF)
  set(KEX_LAZY_LIBCRYPTO OFF)
  return()
endif()

if(KEX_SANITIZE OR KEX_FUZZ)
  set(KEX_STATIC_LINK_DEFAULT OFF)
else()
  set(KEX_STATIC_LINK_DEFAULT ON)
endif()
option(KEX_STATIC_LINK "Link the C++ runtime and the method libraries statically into kextra"
       ${KEX_STATIC_LINK_DEFAULT})
option(KEX_STATIC_METHOD_LIBRARIES
       "Link libbz2, liblzma and libzstd statically into kextra (with KEX_STATIC_LINK)" OFF)
option(KEX_LAZY_LIBCRYPTO "Open libcrypto when the first WinZip AES member needs it" ON)

# Links the method library NAME (bz2, lzma, zstd) into the engine: its
# static archive with KEX_STATIC_LINK and KEX_STATIC_METHOD_LIBRARIES where
# there is one, else SHARED (an imported target or a path).
function(kex_link_method_library name shared)
  if(KEX_STATIC_LINK AND KEX_STATIC_METHOD_LIBRARIES)
    find_library(KEX_${name}_ARCHIVE NAMES lib${name}.a)
    if(KEX_${name}_ARCHIVE)
      target_link_libraries(kexengine PUBLIC ${KEX_${name}_ARCHIVE})
      return()
    endif()
  endif()
  target_link_libraries(kexengine PUBLIC ${shared})
endfunction()

# Gives the engine libcrypto: linked, or opened when needed with
# KEX_LAZY_LIBCRYPTO (the soname read off the library found).
function(kex_use_libcrypto)
  if(NOT KEX_LAZY_LIBCRYPTO)
    target_link_libraries(kexengine PUBLIC OpenSSL::Crypto)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${OPENSSL_CRYPTO_LIBRARY}
                  OUTPUT_VARIABLE headers RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT headers MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "no soname found in ${OPENSSL_CRYPTO_LIBRARY}: configure with "
                        "-DKEX_LAZY_LIBCRYPTO=OFF")
  endif()
  set(soname ${CMAKE_MATCH_1})
  message(STATUS "libcrypto opened when needed: ${soname}")
  set(source ${CMAKE_SOURCE_DIR}/engine/platform/lazy_libcrypto.cpp)
  target_sources(kexengine PRIVATE ${source})
  set_source_files_properties(${source} PROPERTIES
    COMPILE_DEFINITIONS KEX_LIBCRYPTO_SONAME="${soname}"
    COMPILE_OPTIONS -fvisibility=hidden)
  target_include_directories(kexengine PRIVATE ${OPENSSL_INCLUDE_DIR})
  target_link_libraries(kexengine PUBLIC ${CMAKE_DL_LIBS})

  # The Debian package's dependency on the library's package, which the
  # package's own scan of the linked libraries no longer sees.
  get_filename_component(real ${OPENSSL_CRYPTO_LIBRARY} REALPATH)
  get_filename_component(directory ${real} DIRECTORY)
  get_filename_component(installed ${directory}/${soname} REALPATH)
  execute_process(COMMAND dpkg-query -S ${installed} OUTPUT_VARIABLE owner
                  ERROR_QUIET RESULT_VARIABLE status)
  if(status EQUAL 0 AND owner MATCHES "^([^:,]+)")
    set(KEX_LIBCRYPTO_PACKAGE ${CMAKE_MATCH_1} PARENT_SCOPE)
  endif()
endfunction()

# Links kextra itself: the C++ runtime statically with KEX_STATIC_LINK.
function(kex_link_native_program target)
  if(KEX_STATIC_LINK)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
