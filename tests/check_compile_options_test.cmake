# The compile rules check on small trees and compile commands made in WORK: commands that keep the
# rules pass; a file without the flag, one whose later flag undoes it, and a floor's file left
# out each fail it with the file named.
#     cmake -DWORK=DIR -P tests/check_compile_options_test.cmake
cmake_minimum_required(VERSION 3.20)
set(check ${CMAKE_CURRENT_LIST_DIR}/check_compile_options.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/check_cases.cmake)
get_filename_component(floors ${CMAKE_CURRENT_LIST_DIR}/../cmake/floors.cmake ABSOLUTE)

set(tree ${WORK}/tree)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${tree}/cmake)
file(COPY_FILE ${floors} ${tree}/cmake/floors.cmake)
file(WRITE ${tree}/runtime/errors.cpp "")
file(WRITE ${tree}/sound/square_wave.cpp "")
file(WRITE ${tree}/host/main.cpp "")

# One entry of compile_commands.json.
function(entry out file flags)
  set(${out} "{\"directory\": \"${WORK}/build\", \"command\": \"/usr/bin/c++ -std=c++20 ${flags} -c ${tree}/${file}\", \"file\": \"${tree}/${file}\"}" PARENT_SCOPE)
endfunction()
entry(runtime "runtime/errors.cpp" "-Wall -ffp-contract=off")
entry(sound "sound/square_wave.cpp" "-ffp-contract=off -O2")
entry(host "host/main.cpp" "-ffp-contract=off")
entry(sound_without "sound/square_wave.cpp" "-O2")
entry(runtime_undone "runtime/errors.cpp" "-ffp-contract=off -ffp-contract=fast")
set(outside "{\"directory\": \"${WORK}/build\", \"command\": \"c++ -c /usr/src/googletest/gtest-all.cc\", \"file\": \"/usr/src/googletest/gtest-all.cc\"}")
entry(host_without "host/main.cpp" "-O2")

# name | entries | what the check must say (empty: it passes)
set(cases
    "kept|${runtime},${sound},${host},${outside}|"
    "without_the_flag|${runtime},${sound_without},${host}|sound/square_wave.cpp: compiled without -ffp-contract=off"
    "flag_undone|${runtime_undone},${sound},${host}|runtime/errors.cpp: compiled with -ffp-contract=fast last"
    "host_without_the_flag|${runtime},${sound},${host_without}|host/main.cpp: compiled without"
    "floor_file_missing|${sound},${host}|runtime/errors.cpp: not in the compile commands")

function(compile_rules_case name entries expected)
  file(WRITE ${WORK}/${name}.json "[${entries}]")
  check_case(${name} "${expected}" -DROOT=${tree} -DCOMMANDS=${WORK}/${name}.json -P ${check})
endfunction()
run_cases(compile_rules_case ${cases})
