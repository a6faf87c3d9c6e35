# Locates the Debian packages that scripts/install-deps installs and gives each an
# imported target under meridian:: where the package ships none of its own.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(spdlog REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(SQLite3 REQUIRED)
# Header-only; its package config gives nlohmann_json::nlohmann_json.
find_package(nlohmann_json 3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(LIBGPS REQUIRED IMPORTED_TARGET libgps)
# GDBus, for GeoClue and iio-sensor-proxy on the system bus.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
# Debian's toml++ is the compiled shared library: its pkg-config flags turn the
# header-only mode off (TOML_HEADER_ONLY=0, TOML_SHARED_LIB=1).
pkg_check_modules(TOMLPLUSPLUS REQUIRED IMPORTED_TARGET tomlplusplus)
find_package(ICU REQUIRED COMPONENTS uc i18n)
# The desktop view: libglvnd's OpenGL and EGL (EGL makes contexts without a display).
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)

add_library(meridian::spdlog INTERFACE IMPORTED)
target_link_libraries(meridian::spdlog INTERFACE spdlog::spdlog)

# Asio's own functions (the reactor, the schedulers, the SSL engine) are compiled once,
# in meridian_asio, instead of in every source that includes it: that halves the work
# of the sources that only use it. Made here, after the sanitizer flags, like the rest.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/asio_separate_compilation.cpp
     CONTENT "#include <asio/impl/src.hpp>\n#include <asio/ssl/impl/src.hpp>\n")
add_library(meridian_asio STATIC ${CMAKE_BINARY_DIR}/asio_separate_compilation.cpp)
target_include_directories(meridian_asio SYSTEM PUBLIC ${ASIO_INCLUDE_DIR})
# Asio 1.22 picks aligned_alloc or operator new per translation unit, depending on
# whether a libstdc++ header came before it; one choice everywhere keeps allocation
# and release matched (ASan reports the mismatch otherwise).
target_compile_definitions(meridian_asio PUBLIC ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_DISABLE_STD_ALIGNED_ALLOC
                                                ASIO_SEPARATE_COMPILATION)
target_link_libraries(meridian_asio PUBLIC OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
add_library(meridian::asio ALIAS meridian_asio)

find_path(GLM_INCLUDE_DIR glm/glm.hpp REQUIRED)
add_library(meridian::glm INTERFACE IMPORTED)
target_include_directories(meridian::glm SYSTEM INTERFACE ${GLM_INCLUDE_DIR})
target_compile_definitions(meridian::glm INTERFACE GLM_FORCE_CXX17 GLM_ENABLE_EXPERIMENTAL)

find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp REQUIRED)
add_library(meridian::cli11 INTERFACE IMPORTED)
target_include_directories(meridian::cli11 SYSTEM INTERFACE ${CLI11_INCLUDE_DIR})

# Libraries the areas link beyond the ones above; areas append to these lists here.
set(MERIDIAN_PLATFORM_EXTRA_LIBS PkgConfig::LIBSECRET PkgConfig::LIBGPS PkgConfig::GIO)
set(MERIDIAN_CLIENT_EXTRA_LIBS PkgConfig::PCRE2 ICU::uc ICU::i18n OpenSSL::SSL nlohmann_json::nlohmann_json)
set(MERIDIAN_SERVER_EXTRA_LIBS SQLite::SQLite3 OpenSSL::SSL meridian::cli11 ICU::uc ICU::i18n)
# The applications' libraries (meridian_<app>_app): the client's configuration files.
set(MERIDIAN_CLIENT_APP_EXTRA_LIBS PkgConfig::TOMLPLUSPLUS)

# The desktop window: SDL2 (window, input, GL context), Dear ImGui (the 2D layer) and
# stb (PNG screenshots). ImGui's SDL2 and OpenGL 3 backends come as sources with the
# package; they are built here from where Debian puts them, not copied into the tree.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# Xlib itself, for what the window does when its X display goes away.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
set(IMGUI_BACKENDS_DIR /usr/share/doc/libimgui-dev/examples/backends CACHE PATH
    "folder of Dear ImGui's backend sources (libimgui-dev)")
find_file(IMGUI_IMPL_SDL imgui_impl_sdl.cpp PATHS ${IMGUI_BACKENDS_DIR} NO_DEFAULT_PATH REQUIRED)
find_file(IMGUI_IMPL_OPENGL3 imgui_impl_opengl3.cpp PATHS ${IMGUI_BACKENDS_DIR} NO_DEFAULT_PATH REQUIRED)
find_path(IMGUI_BACKENDS_INCLUDE_DIR imgui_impl_sdl.h PATH_SUFFIXES imgui/backends REQUIRED)
add_library(meridian_imgui_backends STATIC ${IMGUI_IMPL_SDL} ${IMGUI_IMPL_OPENGL3})
target_include_directories(meridian_imgui_backends SYSTEM PUBLIC ${IMGUI_BACKENDS_INCLUDE_DIR})
target_link_libraries(meridian_imgui_backends PUBLIC PkgConfig::IMGUI PkgConfig::SDL2 ${CMAKE_DL_LIBS})
# The package's OpenGL loader (1.86) fills 54 entry points through an array declared
# with 53, inside a union as large as all 54: its own code, built without the bounds
# check rather than patched here.
if(MERIDIAN_SANITIZE)
  target_compile_options(meridian_imgui_backends PRIVATE -fno-sanitize=bounds)
endif()
