function(meridian_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Woverloaded-virtual -Wimplicit-fallthrough
                                           # GCC 12 reports false overlaps inside std::string at -O3.
                                           -Wno-restrict)
  if(MERIDIAN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
