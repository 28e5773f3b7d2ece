# What the self-tests of the source checks share: a table of cases, each run through the
# self-test's own function, and a check that passes where it should and fails, naming what it
# should, where it should not.

# One case: runs the check with CMAKE_ARGUMENTS; EXPECTED empty: it must pass, else it must fail
# and say EXPECTED.
#     check_case(NAME EXPECTED CMAKE_ARGUMENTS...)
function(check_case name expected)
  execute_process(COMMAND ${CMAKE_COMMAND} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REPLACE "\n" " " out "${out}")
  set(failure "")
  if(expected STREQUAL "")
    if(NOT status EQUAL 0)
      set(failure "${name}: fails where it should pass: ${out}")
    endif()
  elseif(status EQUAL 0)
    set(failure "${name}: passes where it should fail")
  else()
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
      set(failure "${name}: fails without saying '${expected}': ${out}")
    endif()
  endif()
  if(failure)
    set_property(GLOBAL APPEND PROPERTY check_case_failures "${failure}")
  endif()
endfunction()

# Every case of the table ("name|field|field", a field may be empty) through RUN, which takes
# the fields as its arguments; then every failure said, or how many cases ran.
#     run_cases(RUN CASES...)
function(run_cases run)
  foreach(case ${ARGN})
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 first)
    list(GET fields 2 second)
    cmake_language(CALL ${run} "${name}" "${first}" "${second}")
  endforeach()
  get_property(failures GLOBAL PROPERTY check_case_failures)
  if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}")
  endif()
  list(LENGTH ARGN count)
  message(STATUS "${count} cases as expected")
endfunction()
