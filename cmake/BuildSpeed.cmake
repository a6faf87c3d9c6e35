# What keeps the four builds of `make test` (release, ASan + UBSan, TSan, fuzz) quick on a
# machine with two cores: a faster linker, unity batches of a few sources each, less
# debug bookkeeping in the sanitizer builds and, with clang, precompiled third-party
# headers. None of it changes the code that runs: the same optimisation, warnings and
# sanitizers, the same tests. MERIDIAN_UNITY=OFF builds file by file.
include(CheckLinkerFlag)

# --- linker: every test program is linked once per configuration, with debug info and
# sanitizer runtimes in three of them; mold (else lld) links them several times faster
# than GNU ld. MERIDIAN_LINKER names one, or "default" for the compiler's own.
set(MERIDIAN_LINKER "" CACHE STRING "Linker for -fuse-ld= (mold, lld, default); empty picks mold, then lld")
if(MERIDIAN_LINKER STREQUAL "")
  set(_candidates mold lld)
elseif(MERIDIAN_LINKER STREQUAL "default")
  set(_candidates)
else()
  set(_candidates ${MERIDIAN_LINKER})
endif()
foreach(_ld IN LISTS _candidates)
  find_program(MERIDIAN_LD_${_ld} NAMES ld.${_ld})
  if(NOT MERIDIAN_LD_${_ld})
    continue()
  endif()
  check_linker_flag(CXX -fuse-ld=${_ld} MERIDIAN_CXX_LINKS_WITH_${_ld})
  if(MERIDIAN_CXX_LINKS_WITH_${_ld})
    add_link_options(-fuse-ld=${_ld})
    message(STATUS "Linking with ${_ld}")
    break()
  endif()
endforeach()
if(MERIDIAN_LINKER AND NOT MERIDIAN_LINKER STREQUAL "default" AND NOT MERIDIAN_CXX_LINKS_WITH_${MERIDIAN_LINKER})
  message(FATAL_ERROR "MERIDIAN_LINKER=${MERIDIAN_LINKER}: no ld.${MERIDIAN_LINKER} that ${CMAKE_CXX_COMPILER_ID} can use")
endif()

# --- debug information of the sanitizer builds: GCC's variable tracking (location lists
# for variables kept in registers) takes a fifth of their compile time, and the reports
# do not use it: their stacks come from the line tables, their stack objects from the
# instrumentation itself. The rest of -g stays.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND (MERIDIAN_SANITIZE OR MERIDIAN_TSAN))
  add_compile_options(-fno-var-tracking)
endif()

# --- precompiled headers: the standard library and glm are read by almost every source
# of the libraries; a library reads them once from its precompiled header instead. Only
# third-party headers go in, so that an edit of our own headers never rebuilds one.
# Asio, CLI11 and spdlog stay out: each is read by a handful of sources only, and a
# header that large would slow the loading of every other.
set(MERIDIAN_PCH_STD
    <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
    <cstring> <deque> <filesystem> <functional> <limits> <map> <memory> <mutex> <optional>
    <random> <set> <span> <sstream> <stdexcept> <string> <string_view> <thread> <unordered_map>
    <utility> <variant> <vector>)
set(MERIDIAN_PCH_GLM <glm/vec2.hpp> <glm/vec3.hpp> <glm/vec4.hpp> <glm/geometric.hpp>
    <glm/gtc/quaternion.hpp>)

# Clang only (the fuzz build): GCC 12 reports false -Wstringop-overflow and -Warray-bounds
# inside std::string (at -O3, and under TSan at -O1) when <string> comes from a
# precompiled header, and not when the same header is read as text. Its builds spend
# nine tenths of their time generating code anyway, which the unity batches cut.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_pch_default ON)
else()
  set(_pch_default OFF)
endif()
option(MERIDIAN_PCH "Precompile the third-party headers" ${_pch_default})

# meridian_pch(TARGET HEADERS...) gives TARGET a precompiled header of its own, made with
# its own options and definitions (a library's -ffp-contract=off, say).
function(meridian_pch target)
  if(MERIDIAN_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# --- unity builds: a target's sources compiled MERIDIAN_UNITY_BATCH at a time, so that
# the headers they share are read, and their inline code compiled and instrumented,
# once per batch. Batches stay small so that an edit rebuilds a few neighbours only.
# File-local names must differ between the files of a target (the anonymous namespaces
# of a batch are one).
option(MERIDIAN_UNITY "Compile each target's sources in small unity batches" ON)
set(MERIDIAN_UNITY_BATCH 6 CACHE STRING "Sources per unity batch")
function(meridian_unity target)
  if(MERIDIAN_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MERIDIAN_UNITY_BATCH})
  endif()
endfunction()
