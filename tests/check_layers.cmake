# The floors of the house, from the ground up. A file includes headers of its own floor and of
# floors below it only, so no two folders include each other. Everything below host/ makes no
# system call: it includes no header of the operating system, of threads or of atomics. web/ is
# the host in a browser page: beside host/, and neither includes the other.
set(floors runtime music console converter run "terminal sound" "host web windows")
set(system_headers
    "unistd\\.h|termios\\.h|fcntl\\.h|poll\\.h|signal\\.h|csignal|sys/|pthread|dlfcn\\.h|alsa/|pty\\.h"
    "|<atomic>|<thread>|<mutex>|<shared_mutex>|<condition_variable>|<future>|<semaphore>|<stop_token>"
    "|<latch>|<barrier>|<fstream>|<iostream>|<cstdio>|stdio\\.h|<ctime>|time\\.h")
string(JOIN "" system_headers ${system_headers})

set(rank 0)
foreach(floor ${floors})
  separate_arguments(folders UNIX_COMMAND "${floor}")
  foreach(folder ${folders})
    set(rank_of_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()
set(host_rank ${rank_of_host})

set(found "")
foreach(floor ${floors})
  separate_arguments(folders UNIX_COMMAND "${floor}")
  foreach(folder ${folders})
    file(GLOB files ${ROOT}/${folder}/*.hpp ${ROOT}/${folder}/*.cpp)
    foreach(f ${files})
      file(RELATIVE_PATH name ${ROOT} ${f})
      file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
      foreach(line ${lines})
        if(line MATCHES "#[ \t]*include[ \t]*\"([^/\"]+)/")
          set(target ${CMAKE_MATCH_1})
          if(NOT DEFINED rank_of_${target})
            list(APPEND found "${name}: ${line} (not a floor of the program)")
          elseif(NOT target STREQUAL folder AND NOT rank_of_${target} LESS rank_of_${folder})
            list(APPEND found "${name}: ${line} (${target}/ is not below ${folder}/)")
          endif()
        elseif(rank_of_${folder} LESS host_rank AND line MATCHES "${system_headers}")
          list(APPEND found "${name}: ${line} (a system header below host/)")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n" text)
  message(FATAL_ERROR "includes that break the floors:\n${text}")
endif()
