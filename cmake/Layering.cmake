# Which folders a folder's sources may include, by the first part of an include's
# path ("core/client_logic.h" is in core; "platform/gl/..." and "platform/sdl/..." are
# folders of their own). A folder always includes itself; the most specific row
# holds for a file. Lower layers come first, and nothing includes upwards but for one
# cycle by design: core is the hub, ClientLogic, whose handlers and the screens it
# drives are defined in location, world, items and screens, which include it back.
# Checked at configure time: a source that includes across a line fails the build.
set(MERIDIAN_LAYERS
  "src/platform:       common"
  "src/platform/gl:    platform common"
  "src/platform/sdl:   platform platform/gl common"
  "src/wire:           "
  "src/common:         "
  "src/settings:       platform"
  "src/net:            platform wire common settings"
  "src/core:           platform wire settings net location world items screens"
  "src/location:       platform wire settings net core"
  "src/world:          platform wire settings net core location"
  "src/items:          platform wire settings net core"
  "src/screens:        platform wire settings net core location world items"
  "src/combat:         platform wire settings net core location world items screens"
  "src/quests:         platform wire settings net core location world screens"
  "src/terrain:        platform wire settings net core location world screens"
  "src/zones:          platform wire settings core"
  "src/entry:          platform wire settings net core location world screens"
  "src/assets:         platform wire settings net core location world items screens combat quests terrain zones entry"
  "server:             wire common"
  "app/server:         server wire common"
  "app/client:         platform platform/gl platform/sdl wire common settings net core location world items screens
                       combat quests terrain zones entry assets window"
  # Tests: the engine's without the game, the server's without the client; a game
  # area's tests build the real scenes and speak in the server's own message forms.
  # Any test may include a test area's fixture ("world/world_fixture.h").
  "tests/platform:     platform wire common support"
  "tests/server:       server wire common support"
  "tests/GAME:         platform platform/gl platform/sdl wire common settings net core location world items screens
                       combat quests terrain zones entry assets server support"
)
# The test areas of the game, each checked with the row tests/GAME.
set(MERIDIAN_GAME_TEST_AREAS core net entry world location terrain quests items combat screens zones platform_gl
                             platform_sdl)

function(_meridian_layer_rows out_folders)
  set(folders)
  foreach(row IN LISTS MERIDIAN_LAYERS)
    string(REGEX MATCH "^([^:]+):(.*)$" _ "${row}")
    set(folder "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "[ \t\n]+" ";" allowed "${CMAKE_MATCH_2}")
    list(REMOVE_ITEM allowed "")
    list(APPEND folders "${folder}")
    set(_allowed_${folder} "${allowed}" PARENT_SCOPE)
  endforeach()
  set(${out_folders} "${folders}" PARENT_SCOPE)
endfunction()

_meridian_layer_rows(_layer_folders)
set(_layer_checks)
foreach(folder IN LISTS _layer_folders)
  string(REPLACE ";" " " allowed "${_allowed_${folder}}")
  if(folder STREQUAL "tests/GAME")
    foreach(area IN LISTS MERIDIAN_GAME_TEST_AREAS)
      list(APPEND _layer_checks "tests/${area}|${allowed}")
    endforeach()
  else()
    list(APPEND _layer_checks "${folder}|${allowed}")
  endif()
endforeach()

# A file is checked against the most specific row: a row's folder leaves out the
# folders that have rows of their own below it (src/platform leaves out src/platform/gl).
set(_layer_folders_checked)
foreach(check IN LISTS _layer_checks)
  string(REGEX MATCH "^[^|]+" folder "${check}")
  list(APPEND _layer_folders_checked "${folder}")
endforeach()
foreach(check IN LISTS _layer_checks)
  string(REPLACE "|" ";" parts "${check}")
  list(GET parts 0 folder)
  list(LENGTH parts n)
  set(allowed)
  if(n GREATER 1)
    list(GET parts 1 allowed_text)
    string(REPLACE " " ";" allowed "${allowed_text}")
  endif()
  # The folder's own name, as its includes spell it.
  string(REGEX REPLACE "^(src|tests)/" "" own "${folder}")
  list(APPEND allowed "${own}")
  if(folder MATCHES "^tests/platform_")
    list(APPEND allowed "platform")
  endif()
  list(REMOVE_DUPLICATES allowed)
  set(below)
  foreach(other IN LISTS _layer_folders_checked)
    string(FIND "${other}" "${folder}/" at)
    if(at EQUAL 0)
      list(APPEND below "${CMAKE_CURRENT_SOURCE_DIR}/${other}/")
    endif()
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    set(elsewhere FALSE)
    foreach(prefix IN LISTS below)
      string(FIND "${file}" "${prefix}" at)
      if(at EQUAL 0)
        set(elsewhere TRUE)
      endif()
    endforeach()
    if(elsewhere)
      continue()
    endif()
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"/]+/[^\"]*\"")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
      set(path "${CMAKE_MATCH_1}")
      if(folder MATCHES "^tests/" AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${path})
        continue()  # a test area's fixture
      endif()
      if(path MATCHES "^platform/(gl|sdl)/")
        set(target "platform/${CMAKE_MATCH_1}")
      else()
        string(REGEX MATCH "^[^/]+" target "${path}")
      endif()
      if(NOT target IN_LIST allowed)
        file(RELATIVE_PATH shown ${CMAKE_CURRENT_SOURCE_DIR} ${file})
        string(REPLACE ";" " " shownAllowed "${allowed}")
        message(FATAL_ERROR "${shown} includes \"${path}\": ${folder} may include only ${shownAllowed} "
                            "(the table in cmake/Layering.cmake)")
      endif()
    endforeach()
  endforeach()
endforeach()
