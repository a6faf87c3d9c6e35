# Installing and packaging: the version both programs print, their manual pages made
# from their own --help, the install rules, the Debian package (make package), and the
# tests of all that in tests/install.
#
# Included before the fuzz targets, so that every build knows the version; the rest is
# only for the builds that make the applications.

# The project's one version number, as `--version` of both programs prints it.
target_compile_definitions(meridian_client_app PRIVATE MERIDIAN_VERSION="${PROJECT_VERSION}")
target_compile_definitions(meridian_server PRIVATE MERIDIAN_VERSION="${PROJECT_VERSION}")

if(MERIDIAN_FUZZ)
  return()
endif()

include(GNUInstallDirs)
set(MERIDIAN_PACKAGING_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(MERIDIAN_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/meridian)

# --- manual pages, from --help and --version at build time ------------------------
# help2man runs each program, so a flag added to either parser appears in its page
# without anyone editing it. HOME=~ keeps the builder's home folder out of the
# defaults the server prints ("~/.local/share/meridian-server").
find_program(MERIDIAN_HELP2MAN help2man REQUIRED)
set(MERIDIAN_MAN_PAGES)
set(MERIDIAN_client_SUMMARY "game client of the location-based role-playing game Meridian")
set(MERIDIAN_server_SUMMARY "development game server of Meridian")
foreach(app IN ITEMS client server)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/meridian-${app}.1)
  set(extra ${MERIDIAN_PACKAGING_DIR}/meridian-${app}.h2m)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME --unset=XDG_STATE_HOME HOME=~
            ${MERIDIAN_HELP2MAN} --no-info --section=1 --name=${MERIDIAN_${app}_SUMMARY} --include=${extra}
            --output=${page} $<TARGET_FILE:meridian-${app}>
    DEPENDS meridian-${app} ${extra}
    COMMENT "Manual page of meridian-${app}"
    VERBATIM)
  list(APPEND MERIDIAN_MAN_PAGES ${page})
endforeach()
add_custom_target(meridian_man_pages ALL DEPENDS ${MERIDIAN_MAN_PAGES})

# --- install rules ------------------------------------------------------------------
install(TARGETS meridian-client meridian-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${MERIDIAN_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md DESTINATION ${MERIDIAN_DOC_DIR})
install(FILES ${MERIDIAN_PACKAGING_DIR}/meridian-client.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${MERIDIAN_PACKAGING_DIR}/meridian-client.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
# The user unit names the server by its installed path, known only at install time
# (cmake --install --prefix, or /usr inside the package with DESTDIR set by CPack).
install(CODE "
  set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/meridian-server.service\")
  set(MERIDIAN_SERVER_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/meridian-server\")
  message(STATUS \"Installing: \${unit}\")
  configure_file(\"${MERIDIAN_PACKAGING_DIR}/meridian-server.service.in\" \"\${unit}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${unit}\")
")

# --- the Debian package: make package ---------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME meridian)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Meridian")
set(CPACK_PACKAGE_CONTACT "Meridian developers <meridian@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "client of a location-based online role-playing game, with its development server")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "meridian-client plays the game against a game server over TLS, headless on a terminal or in a window.\n"
       "meridian-server is the development game server it plays against, also as a systemd user service.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries come from what the programs link, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/package)
include(CPack)

# --- tests/install: what it needs to know about this build ---------------------------
# Where there is no systemd-analyze, the test checks the unit's keys alone.
find_program(MERIDIAN_SYSTEMD_ANALYZE systemd-analyze)
find_program(MERIDIAN_DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
function(meridian_test_area_install target)
  add_dependencies(${target} meridian_man_pages)
  set(systemd_analyze)
  if(MERIDIAN_SYSTEMD_ANALYZE)
    set(systemd_analyze ${MERIDIAN_SYSTEMD_ANALYZE})
  endif()
  target_compile_definitions(${target} PRIVATE
    MERIDIAN_BUILD_DIR="${CMAKE_BINARY_DIR}"
    MERIDIAN_CMAKE="${CMAKE_COMMAND}"
    MERIDIAN_CPACK="${CMAKE_CPACK_COMMAND}"
    MERIDIAN_PROJECT_VERSION="${PROJECT_VERSION}"
    MERIDIAN_SYSTEMD_ANALYZE="${systemd_analyze}"
    MERIDIAN_DESKTOP_FILE_VALIDATE="${MERIDIAN_DESKTOP_FILE_VALIDATE}")
endfunction()
