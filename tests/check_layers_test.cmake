# The floors check on small trees made in WORK: a clean tree passes, and each wrong include fails
# it with the file named.
#     cmake -DWORK=DIR -P tests/check_layers_test.cmake
cmake_minimum_required(VERSION 3.20)
set(check ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/check_cases.cmake)

# A tree whose files include what a clean one does, with FILE's include appended when given.
function(make_tree tree file include)
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/runtime/errors.hpp "#pragma once\n#include <string>\n")
  file(WRITE ${tree}/music/tune.hpp "#include \"runtime/errors.hpp\"\n")
  file(WRITE ${tree}/console/screen.hpp "#include \"music/tune.hpp\"\n")
  file(WRITE ${tree}/converter/menu.cpp "#include \"console/screen.hpp\"\n")
  file(WRITE ${tree}/run/run_program.hpp "#include \"converter/menu.hpp\"\n")
  file(WRITE ${tree}/terminal/utf8.cpp "#include \"terminal/utf8.hpp\"\n#include \"console/screen.hpp\"\n")
  file(WRITE ${tree}/sound/square_wave.cpp "#include \"music/tune.hpp\"\n#include \"runtime/errors.hpp\"\n")
  file(WRITE ${tree}/native/convert_mode.cpp "#include <cstdio>\n#include <thread>\n#include \"converter/menu.hpp\"\n#include \"terminal/utf8.hpp\"\n")
  file(WRITE ${tree}/host/main.cpp "#include <unistd.h>\n#include \"run/run_program.hpp\"\n#include \"terminal/utf8.hpp\"\n#include \"native/convert_mode.hpp\"\n")
  file(WRITE ${tree}/windows/main.cpp "#include <windows.h>\n#include \"native/convert_mode.hpp\"\n")
  file(WRITE ${tree}/web/main.cpp "#include <emscripten.h>\n#include \"run/run_program.hpp\"\n#include \"sound/square_wave.hpp\"\n")
  if(file)
    file(APPEND ${tree}/${file} "${include}\n")
  endif()
endfunction()

# name | file given the include | the include | what the check must say (empty: it passes)
set(cases
    "clean||"
    "terminal_includes_run|terminal/utf8.cpp|#include \"run/run_program.hpp\""
    "terminal_includes_converter|terminal/utf8.cpp|#include \"converter/menu.hpp\""
    "sound_includes_converter|sound/square_wave.cpp|#include \"converter/menu.hpp\""
    "sound_includes_run|sound/square_wave.cpp|#include \"run/run_program.hpp\""
    "host_includes_web|host/main.cpp|#include \"web/main.hpp\""
    "web_includes_host|web/main.cpp|#include \"host/main.hpp\""
    "console_includes_converter|console/screen.hpp|#include \"converter/menu.hpp\""
    "run_includes_terminal|run/run_program.hpp|#include \"terminal/utf8.hpp\""
    "system_header_in_sound|sound/square_wave.cpp|#include <thread>"
    "unknown_folder|music/tune.hpp|#include \"tests/support/fake.hpp\""
    "os_header_in_native|native/convert_mode.cpp|#include <unistd.h>"
    "windows_header_in_native|native/convert_mode.cpp|#include <windows.h>"
    "native_includes_host|native/convert_mode.cpp|#include \"host/main.hpp\""
    "web_includes_native|web/main.cpp|#include \"native/convert_mode.hpp\""
    "terminal_includes_native|terminal/utf8.cpp|#include \"native/convert_mode.hpp\"")

# A wrong include's report names its file.
function(floors_case name file include)
  make_tree(${WORK}/${name} "${file}" "${include}")
  check_case(${name} "${file}" -DROOT=${WORK}/${name} -P ${check})
endfunction()
run_cases(floors_case ${cases})
