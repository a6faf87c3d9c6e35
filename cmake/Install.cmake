# Installing and packaging: the version both programs print, their manual pages made
# from their own --help, the icons drawn from the SVG, the install rules, the two Debian
# packages (make package), and the tests of all that in tests/install.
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
# The desktop id (reverse DNS), which also names the icon and the AppStream metainfo.
set(MERIDIAN_APP_ID org.example.meridian)
# The date of this version's entry in the changelog and the metainfo's release.
set(MERIDIAN_RELEASE_DATE 2027-01-04)
set(MERIDIAN_RELEASE_DATE_RFC2822 "Mon, 04 Jan 2027 00:00:00 +0000")
# As Debian ships its games: the client in games/ with its page in section 6, the
# server in bin/ with its page in section 1. Each package keeps its documents in a
# folder of its own name.
set(MERIDIAN_client_BINDIR games)
set(MERIDIAN_server_BINDIR ${CMAKE_INSTALL_BINDIR})
set(MERIDIAN_client_SECTION 6)
set(MERIDIAN_server_SECTION 1)
find_program(MERIDIAN_GZIP gzip REQUIRED)
set(MERIDIAN_GENERATED ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# --- manual pages, from --help and --version at build time ------------------------
# help2man runs each program, so a flag added to either parser appears in its page
# without anyone editing it. HOME=~ keeps the builder's home folder out of the
# defaults the programs print ("~/.local/share/meridian-server"). Pages are compressed
# as Debian's are, without a name or time stamp, so that a build gives the same bytes.
find_program(MERIDIAN_HELP2MAN help2man REQUIRED)
set(MERIDIAN_INSTALL_FILES)
set(MERIDIAN_client_SUMMARY "game client of the location-based role-playing game Meridian")
set(MERIDIAN_server_SUMMARY "development game server of Meridian")
foreach(app IN ITEMS client server)
  set(section ${MERIDIAN_${app}_SECTION})
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/meridian-${app}.${section})
  set(extra ${MERIDIAN_PACKAGING_DIR}/meridian-${app}.h2m)
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME --unset=XDG_STATE_HOME --unset=XDG_CONFIG_HOME HOME=~
            ${MERIDIAN_HELP2MAN} --no-info --section=${section} --name=${MERIDIAN_${app}_SUMMARY}
            --include=${extra} --output=${page} $<TARGET_FILE:meridian-${app}>
    COMMAND ${MERIDIAN_GZIP} -9nkf ${page}
    DEPENDS meridian-${app} ${extra}
    COMMENT "Manual page of meridian-${app}"
    VERBATIM)
  list(APPEND MERIDIAN_INSTALL_FILES ${page}.gz)
  set(MERIDIAN_${app}_PAGE ${page}.gz)
endforeach()

# --- the icon at the sizes desktops look for, drawn from the SVG --------------------
find_program(MERIDIAN_RSVG_CONVERT rsvg-convert REQUIRED)
set(MERIDIAN_ICON_SIZES 16 22 24 32 48 64 128 256)
set(MERIDIAN_ICON_SVG ${MERIDIAN_PACKAGING_DIR}/${MERIDIAN_APP_ID}.svg)
foreach(size IN LISTS MERIDIAN_ICON_SIZES)
  set(png ${MERIDIAN_GENERATED}/icons/${size}x${size}/${MERIDIAN_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MERIDIAN_GENERATED}/icons/${size}x${size}
    COMMAND ${MERIDIAN_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${MERIDIAN_ICON_SVG}
    DEPENDS ${MERIDIAN_ICON_SVG}
    COMMENT "Icon at ${size}x${size}"
    VERBATIM)
  list(APPEND MERIDIAN_INSTALL_FILES ${png})
endforeach()

# --- the changelog, as each package's documents hold it ---------------------------
configure_file(${MERIDIAN_PACKAGING_DIR}/changelog.in ${MERIDIAN_GENERATED}/changelog @ONLY)
configure_file(${MERIDIAN_PACKAGING_DIR}/${MERIDIAN_APP_ID}.metainfo.xml ${MERIDIAN_GENERATED}/${MERIDIAN_APP_ID}.metainfo.xml @ONLY)
add_custom_command(
  OUTPUT ${MERIDIAN_GENERATED}/changelog.gz
  COMMAND ${MERIDIAN_GZIP} -9nkf ${MERIDIAN_GENERATED}/changelog
  DEPENDS ${MERIDIAN_GENERATED}/changelog
  VERBATIM)
list(APPEND MERIDIAN_INSTALL_FILES ${MERIDIAN_GENERATED}/changelog.gz)
# What the install rules take besides the programs: part of every build, and what
# make install and make package build with the programs alone.
add_custom_target(meridian_install_files ALL DEPENDS ${MERIDIAN_INSTALL_FILES})

# --- install rules, by package (component) ------------------------------------------
foreach(app IN ITEMS client server)
  install(TARGETS meridian-${app} RUNTIME DESTINATION ${MERIDIAN_${app}_BINDIR} COMPONENT ${app})
  install(FILES ${MERIDIAN_${app}_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${MERIDIAN_${app}_SECTION}
          COMPONENT ${app})
  set(docs ${CMAKE_INSTALL_DATAROOTDIR}/doc/meridian-${app})
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${MERIDIAN_PACKAGING_DIR}/copyright
                ${MERIDIAN_GENERATED}/changelog.gz DESTINATION ${docs} COMPONENT ${app})
endforeach()
install(FILES ${MERIDIAN_PACKAGING_DIR}/${MERIDIAN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications
        COMPONENT client)
install(FILES ${MERIDIAN_GENERATED}/${MERIDIAN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo
        COMPONENT client)
install(FILES ${MERIDIAN_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps
        COMPONENT client)
foreach(size IN LISTS MERIDIAN_ICON_SIZES)
  install(FILES ${MERIDIAN_GENERATED}/icons/${size}x${size}/${MERIDIAN_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps COMPONENT client)
endforeach()
# The user unit names the server by its installed path, known only at install time
# (cmake --install --prefix, or /usr inside the package with DESTDIR set by CPack).
install(CODE "
  set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/meridian-server.service\")
  set(MERIDIAN_SERVER_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/meridian-server\")
  message(STATUS \"Installing: \${unit}\")
  configure_file(\"${MERIDIAN_PACKAGING_DIR}/meridian-server.service.in\" \"\${unit}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${unit}\")
" COMPONENT server)

# --- the Debian packages: make package ----------------------------------------------
# cpack builds only what the install rules take (make package builds that first), not
# the whole tree with its tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_PACKAGE_NAME meridian)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Meridian")
set(CPACK_PACKAGE_CONTACT "Meridian developers <meridian@example.org>")
set(CPACK_STRIP_FILES ON)
# Folders as Debian's are, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries come from what the programs link, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME meridian-client)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION games)
# The login is remembered in a Secret Service keyring; the game is played against a
# server, which may be the development one on the same machine.
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "gnome-keyring")
set(CPACK_DEBIAN_CLIENT_PACKAGE_SUGGESTS "meridian-server")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME meridian-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# Extended descriptions: lines of at most 80 characters, each indented by CPack.
string(CONCAT CPACK_COMPONENT_CLIENT_DESCRIPTION
       "location-based online role-playing game\n"
       "Meridian is a role-playing game played where you are: monsters appear\n"
       "around your position, and you walk to them, fight them with your\n"
       "abilities, gain levels and gather loot. It plays against a game server\n"
       "over TLS, in a window or headless on a terminal.")
string(CONCAT CPACK_COMPONENT_SERVER_DESCRIPTION
       "development game server of Meridian\n"
       "meridian-server plays the server's part of Meridian, a location-based\n"
       "online role-playing game, on the developer's own machine: accounts,\n"
       "monsters, combat and loot, with its database and its own certificate\n"
       "authority in the user's data folder. It runs as a systemd user service.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/package)
include(CPack)

# --- tests/install: what it needs to know about this build ---------------------------
# The checkers and the display the test uses where they are installed (install-deps
# --test brings them); where one is missing, its part is skipped with the reason.
foreach(tool IN ITEMS systemd-analyze desktop-file-validate appstreamcli lintian xvfb-run)
  string(TOUPPER "${tool}" name)
  string(REPLACE "-" "_" name "${name}")
  find_program(MERIDIAN_${name} ${tool})
  if(MERIDIAN_${name})
    set(MERIDIAN_${name}_PATH ${MERIDIAN_${name}})
  else()
    set(MERIDIAN_${name}_PATH "")
  endif()
endforeach()
function(meridian_test_area_install target)
  add_dependencies(${target} meridian-client meridian-server meridian_install_files)
  target_compile_definitions(${target} PRIVATE
    MERIDIAN_BUILD_DIR="${CMAKE_BINARY_DIR}"
    MERIDIAN_CMAKE="${CMAKE_COMMAND}"
    MERIDIAN_CPACK="${CMAKE_CPACK_COMMAND}"
    MERIDIAN_PROJECT_VERSION="${PROJECT_VERSION}"
    MERIDIAN_APP_ID="${MERIDIAN_APP_ID}"
    MERIDIAN_HARDENED=$<BOOL:${MERIDIAN_HARDENED}>
    MERIDIAN_SYSTEMD_ANALYZE="${MERIDIAN_SYSTEMD_ANALYZE_PATH}"
    MERIDIAN_DESKTOP_FILE_VALIDATE="${MERIDIAN_DESKTOP_FILE_VALIDATE_PATH}"
    MERIDIAN_APPSTREAMCLI="${MERIDIAN_APPSTREAMCLI_PATH}"
    MERIDIAN_LINTIAN="${MERIDIAN_LINTIAN_PATH}"
    MERIDIAN_XVFB_RUN="${MERIDIAN_XVFB_RUN_PATH}")
endfunction()
