# The engine layer knows nothing of the game: refuse any include of a game area from it.
file(GLOB_RECURSE _platform_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/*.h
     ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/*.cpp)
foreach(_file IN LISTS _platform_files)
  file(STRINGS ${_file} _bad REGEX "#include [\"<](core|net|entry|world|location|terrain|quests|items|combat|screens|zones|assets)/")
  if(_bad)
    message(FATAL_ERROR "${_file} includes game code (${_bad}); src/platform must not depend on the game")
  endif()
endforeach()
