# The floors of the house (cmake/floors.cmake): a file includes headers of its own floor and of
# the floors its floor names, so no two folders include each other, the translators never reach
# the program's own logic, and no host reaches another. Nothing below the hosts makes a system
# call: it includes no header of the operating system, of threads or of atomics. What the native
# hosts share may have standard C++'s threads, atomics and streams, but no operating system's
# header either.
#     cmake -DROOT=TREE -P tests/check_layers.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/floors.cmake)
set(system_headers
    "unistd\\.h|termios\\.h|fcntl\\.h|poll\\.h|signal\\.h|csignal|sys/|pthread|dlfcn\\.h|alsa/|pty\\.h"
    "|<atomic>|<thread>|<mutex>|<shared_mutex>|<condition_variable>|<future>|<semaphore>|<stop_token>"
    "|<latch>|<barrier>|<fstream>|<iostream>|<cstdio>|stdio\\.h|<ctime>|time\\.h")
string(JOIN "" system_headers ${system_headers})
set(os_headers
    "unistd\\.h|termios\\.h|fcntl\\.h|poll\\.h|signal\\.h|sys/|pthread|dlfcn\\.h|alsa/|pty\\.h|malloc\\.h"
    "|[Ww]indows\\.h|shellapi\\.h|mmsystem\\.h|winsock|io\\.h|conio\\.h|process\\.h|emscripten")
string(JOIN "" os_headers ${os_headers})

set(found "")
foreach(folder ${kx590_floors})
  file(GLOB files ${ROOT}/${folder}/*.hpp ${ROOT}/${folder}/*.cpp)
  foreach(f ${files})
    file(RELATIVE_PATH name ${ROOT} ${f})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(line MATCHES "#[ \t]*include[ \t]*\"([^/\"]+)/")
        set(target ${CMAKE_MATCH_1})
        if(NOT target IN_LIST kx590_floors)
          list(APPEND found "${name}: ${line} (not a floor of the program)")
        elseif(NOT target STREQUAL folder AND NOT target IN_LIST kx590_includes_${folder})
          list(APPEND found "${name}: ${line} (${folder}/ may not include ${target}/)")
        endif()
      elseif(folder IN_LIST kx590_natives)
        if(line MATCHES "[<\"/](${os_headers})")
          list(APPEND found "${name}: ${line} (an operating system's header below the hosts)")
        endif()
      elseif(NOT folder IN_LIST kx590_hosts AND line MATCHES "${system_headers}")
        list(APPEND found "${name}: ${line} (a system header below the hosts)")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n" text)
  message(FATAL_ERROR "includes that break the floors:\n${text}")
endif()
