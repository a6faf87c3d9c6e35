# The hardening that Debian builds its packages with, taken from dpkg-buildflags
# (stack protector, fortified functions, read-only relocations bound now) plus PIE, for
# the optimised builds: fortification needs the optimiser, and the sanitizer and fuzz
# builds bring checks of their own. Only the hardening flags are taken, not the rest of
# Debian's set (its -O2 and -g), so a release build stays as optimised as it was.
# MERIDIAN_HARDENED says whether they were, for the packages' lint.
set(MERIDIAN_HARDENED OFF)
if(MERIDIAN_SANITIZE OR MERIDIAN_TSAN OR MERIDIAN_FUZZ OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

find_program(MERIDIAN_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT MERIDIAN_DPKG_BUILDFLAGS)
  message(STATUS "No dpkg-buildflags: the programs are built with PIE only")
  return()
endif()
foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${MERIDIAN_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  foreach(flag IN LISTS flags)
    if(flag MATCHES "^-(fstack-protector|fstack-clash-protection|fcf-protection|D_FORTIFY_SOURCE)")
      add_compile_options(${flag})
    elseif(flag MATCHES "^-Wl,-z,(relro|now)$")
      add_link_options(${flag})
    endif()
  endforeach()
endforeach()
set(MERIDIAN_HARDENED ON)
