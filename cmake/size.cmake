# The size of the shipped Windows programs, SETUP.EXE and kextra.exe
# (with its copy kexlist.exe).  Included by the top-level CMakeLists.txt once
# every target is defined; the native build is left as it is.
#
# - Release builds link both programs stripped (-s): the static C and C++
#   runtimes bring their debugging sections along (some 800 KB in
#   SETUP.EXE), which a user's copy has no use for.  The signature step that
#   follows the link (cmake/sign.cmake) therefore signs the stripped file,
#   the very file the distribution takes.  RelWithDebInfo and Debug builds
#   keep everything for the debugger.
# - Every function has a section of its own and the linker drops those that
#   nothing calls.
# - The units that only run once per call or per member (options, the
#   directory, headers, listing, the report mode, path mapping, the driver)
#   and the whole setup program are built for size; the decoders, the CRC-32,
#   the output stage and the archive input, where the benchmarks spend their
#   time, keep the release build's optimisation for speed.
# - The engine, kextra and the setup are built without exceptions and
#   without unwind tables (none of their code catches one), with
#   tools/lean_windows.h forced in first: std::string's members compiled
#   where they are used, and msvcrt's printf family.
# - SETUP.EXE takes the C++ runtime's failure paths, operator new, the guard
#   of function-local statics and the exception runtime's entry points from
#   tools/lean_runtime.cpp, which end the process as the library's do
#   without the demangler, the unwinder and winpthread, and the processor
#   feature word that the decoders' dispatch reads, without libgcc's tables
#   of processor models.
if(NOT WIN32)
  return()
endif()

set(KEX_SPEED_SOURCES
  engine/codecs/bit_reader.cpp engine/codecs/decode_table.cpp engine/codecs/explode.cpp
  engine/codecs/inflate.cpp engine/codecs/unreduce.cpp engine/codecs/unshrink.cpp
  engine/extract/crc32.cpp engine/extract/output.cpp engine/input.cpp)
set(KEX_SIZE_SOURCES ${KEX_ENGINE_SOURCES})
foreach(source ${KEX_SPEED_SOURCES})
  list(REMOVE_ITEM KEX_SIZE_SOURCES ${CMAKE_SOURCE_DIR}/${source})
endforeach()
list(LENGTH KEX_SIZE_SOURCES count)
if(count EQUAL 0)
  message(FATAL_ERROR "size.cmake: no engine source left to build for size")
endif()
set(KEX_SIZE_OPTIMIZATION $<$<CONFIG:Release,MinSizeRel>:-Os>)
set_source_files_properties(${KEX_SIZE_SOURCES} PROPERTIES COMPILE_OPTIONS ${KEX_SIZE_OPTIMIZATION})

set(KEX_LEAN_CODE -fno-exceptions -fno-asynchronous-unwind-tables -fno-unwind-tables
  -include ${CMAKE_SOURCE_DIR}/tools/lean_windows.h)
foreach(target kexengine kextra)
  target_compile_options(${target} PRIVATE -ffunction-sections ${KEX_LEAN_CODE})
endforeach()
foreach(target kextra)
  target_link_options(${target} PRIVATE -Wl,--gc-sections $<$<CONFIG:Release,MinSizeRel>:-s>)
endforeach()

# SETUP.EXE's own copy of the engine: the same sources and options, with
# the decoders of the methods that setup archives hardly use (shrink,
# reduce, implode) and the code tables they build at -O2, which the
# benchmarks under Wine measure as fast as -O3 and which takes a third of
# the space; inflate, the CRC-32, the output stage and the input stay at
# -O3.  The source property tells the two engines apart by target name.
set(KEX_SETUP_O2_SOURCES
  engine/codecs/decode_table.cpp engine/codecs/explode.cpp engine/codecs/unreduce.cpp
  engine/codecs/unshrink.cpp)
foreach(source ${KEX_SETUP_O2_SOURCES})
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS
    $<$<AND:$<CONFIG:Release,MinSizeRel>,$<STREQUAL:$<TARGET_PROPERTY:NAME>,kexengine_setup>>:-O2>)
endforeach()
# The setup calls the engine with "kextra" and -v, -tqq or -qq only, so
# its copy leaves the report mode out (KEX_REPORT_MODE 0): the mode's
# driver and entry formats give way to tools/no_report_mode.cpp.
set(KEX_SETUP_ENGINE_SOURCES ${KEX_ENGINE_SOURCES})
list(FILTER KEX_SETUP_ENGINE_SOURCES EXCLUDE REGEX "/engine/report/[^/]*\\.cpp$")
list(APPEND KEX_SETUP_ENGINE_SOURCES ${CMAKE_SOURCE_DIR}/tools/no_report_mode.cpp)
add_library(kexengine_setup STATIC ${KEX_SETUP_ENGINE_SOURCES})
foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_LIBRARIES
                 INTERFACE_INCLUDE_DIRECTORIES INTERFACE_LINK_LIBRARIES)
  get_target_property(value kexengine ${property})
  if(value)
    set_target_properties(kexengine_setup PROPERTIES ${property} "${value}")
  endif()
endforeach()
target_compile_definitions(kexengine_setup PRIVATE KEX_REPORT_MODE=0)
target_include_directories(kexengine_setup PRIVATE ${CMAKE_SOURCE_DIR}/engine)
# kextra with the setup's engine, built on request: the benchmarks time
# the setup's decoders through it (bench/engine_builds_bench.py).
add_executable(kextra_setup_engine EXCLUDE_FROM_ALL tools/kextra.cpp)
target_link_libraries(kextra_setup_engine PRIVATE kexengine_setup)
target_compile_options(kextra_setup_engine PRIVATE ${KEX_WARNINGS} -ffunction-sections ${KEX_LEAN_CODE})
target_link_options(kextra_setup_engine PRIVATE -Wl,--gc-sections $<$<CONFIG:Release,MinSizeRel>:-s>)

if(TARGET setup)
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(value setup_core ${property})
    list(TRANSFORM value REPLACE "^kexengine$" kexengine_setup)
    set_target_properties(setup_core PROPERTIES ${property} "${value}")
  endforeach()
  foreach(target setup_core setup)
    target_compile_options(${target} PRIVATE -ffunction-sections ${KEX_SIZE_OPTIMIZATION} ${KEX_LEAN_CODE} -fno-rtti)
  endforeach()
  target_sources(setup PRIVATE ${CMAKE_SOURCE_DIR}/tools/lean_runtime.cpp)
  target_link_options(setup PRIVATE -Wl,--gc-sections $<$<CONFIG:Release,MinSizeRel>:-s>)
endif()
