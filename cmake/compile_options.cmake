# The compile rules of every build of the program, written once: the native build (the top
# CMakeLists.txt, the page's too), the Windows build (windows/CMakeLists.txt) and the core's
# cross-builds (scripts/cross.sh, which takes the flags from here:
#     cmake -DPRINT=kx590_compile_flags [-DKX590_WERROR=ON] -P cmake/compile_options.cmake
# prints them). tests/check_compile_options.cmake checks a build folder's compile commands.

# ISO C++20, no compiler extensions.
set(kx590_cxx_standard 20)
set(kx590_warning_flags -Wall -Wextra -Wpedantic)
# No fused multiply-add anywhere (aarch64, x86-64-v3 and -march builds have it): the numbers
# must be the same bits on every target, whatever the operands.
set(kx590_number_flags -ffp-contract=off)
# -Werror only when asked (the tests and the release scripts ask): a newer compiler's new
# warning must not break a user's or the package's build.
option(KX590_WERROR "Treat warnings as errors" OFF)

set(kx590_compile_flags ${kx590_warning_flags} ${kx590_number_flags})
if(KX590_WERROR)
  list(APPEND kx590_compile_flags -Werror)
endif()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  # The flags as a compiler line takes them, for a build without CMake.
  if(DEFINED PRINT)
    set(line -std=c++${kx590_cxx_standard} ${kx590_compile_flags})
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${line})
  endif()
  return()
endif()

set(CMAKE_CXX_STANDARD ${kx590_cxx_standard})
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
add_compile_options(${kx590_compile_flags})
# Every build folder says how each file was compiled (compile_commands.json): the check above
# reads it, and so do editors.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

get_filename_component(kx590_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# One library per folder, its sources by glob, so adding a file needs no edit here. A folder
# links only the floor right below it; the floors below that come along.
function(kx590_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${kx590_root})
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()
