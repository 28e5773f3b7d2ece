# The floors of the house and, for each, the floors its files may include besides its own. It is
# a partial order, not a ladder: the pure translators stand beside converter/ and run/ and know
# nothing of the program, the native hosts share a floor of standard C++ below them, and the
# hosts stand beside each other. Written once: the top CMakeLists.txt and windows/ add the
# folders from it, web/ builds the core and the translators from it, tests/check_layers.cmake
# checks every include against it, and scripts/cross.sh compiles the core from it (cmake -DPRINT=kx590_core -P cmake/floors.cmake prints a list).

# The core, from the ground up: knows no terminal, clock, thread or sound device.
set(kx590_core runtime music console converter run)
# Pure translation for a host: terminal bytes and sound samples, no system calls.
set(kx590_translators terminal sound)
# What the native hosts share: standard C++ only (its streams, threads and atomics), no header
# of an operating system; each host keeps its own system calls.
set(kx590_natives native)
# The hosts: the only folders that make system calls. A host is built for its own platform.
set(kx590_hosts host web windows)
set(kx590_floors ${kx590_core} ${kx590_translators} ${kx590_natives} ${kx590_hosts})

set(kx590_includes_runtime "")
set(kx590_includes_music runtime)
set(kx590_includes_console runtime music)
set(kx590_includes_converter runtime music console)
set(kx590_includes_run runtime music console converter)
set(kx590_includes_terminal runtime music console)
set(kx590_includes_sound runtime music console)
set(kx590_includes_native ${kx590_core} ${kx590_translators})
foreach(kx590_host ${kx590_hosts})
  set(kx590_includes_${kx590_host} ${kx590_core} ${kx590_translators})
endforeach()
# The page is no native host.
list(APPEND kx590_includes_host ${kx590_natives})
list(APPEND kx590_includes_windows ${kx590_natives})

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED PRINT)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${${PRINT}})
endif()
